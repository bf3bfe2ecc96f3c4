#pragma once

// The host-a-session wizard: the host picks one of the account's planned sessions (or creates
// or edits one on the spot), sees its guest and voice settings, chooses whether to dial the
// voice leg over VoIP and whether sharing starts at once, and presses "Host Now", which hands
// the access code to the main window's dial routine. One page. The main window keeps one wizard
// at a time and replaces it on every opening. GUI thread only.

#include <QPointer>
#include <QWizard>
#include <QWizardPage>

class ISessionHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QStandardItemModel;
class ZbListModel;

class WizardHostSessionPage1;

class WizardHostSession : public QWizard
{
    Q_OBJECT
public:
    // host: the main window's services (not owned); parent: the wizard's parent widget.
    WizardHostSession(ISessionHost* host, QWidget* parent);
    ~WizardHostSession() override;

    void ShowAndActivate(QWidget* parent);
    void RetranslateUi();
    WizardHostSessionPage1* Page() const { return m_page; }

    // What the page last read from its controls.
    QString m_accessCode;
    bool m_voip = false;
    bool m_share = false;

public Q_SLOTS:
    void accept() override;
    void reject() override;

private:
    ISessionHost* m_host = nullptr;
    WizardHostSessionPage1* m_page = nullptr;
};

class WizardHostSessionPage1 : public QWizardPage
{
    Q_OBJECT
public:
    WizardHostSessionPage1(ISessionHost* host, WizardHostSession* wizard);
    ~WizardHostSessionPage1() override;

    void RetranslateUi();
    void setVisible(bool visible) override;
    bool validatePage() override;

    QComboBox* Sessions() const { return m_combo; }
    QCheckBox* VoipBox() const { return m_voip; }
    QCheckBox* ShareBox() const { return m_share; }
    // The detail text of grid row 1 to 11.
    QLabel* Detail(int row) const;
    ZbListModel* List() const { return m_list; }

public Q_SLOTS:
    void SlotSelectedSessionChanged(int idx);

private Q_SLOTS:
    void SlotComboBoxSelect(int iIndex);
    void SlotFixGui();
    void SlotCustomButton(int button);
    void SlotRowsInserted(const QModelIndex& parent, int start, int end);
    void SlotDataChanged();
    void SlotRebuild();

private:
    void CopySessions();

    ISessionHost* m_host = nullptr;
    WizardHostSession* m_wizard = nullptr;
    QPointer<QStandardItemModel> m_source;
    ZbListModel* m_list = nullptr; // owned
    QComboBox* m_combo = nullptr;
    QCheckBox* m_voip = nullptr;
    QCheckBox* m_share = nullptr;
    QLabel* m_captions[12] = {};
    QLabel* m_details[12] = {};
    bool m_detailsShown = false;
    bool m_hostEnabled = false;
    bool m_buttonsConnected = false;
};
