#pragma once

// The "Support" dialog: the version line, the signed-in account, a request form sent with the
// service's "supportRequest" command, the support page link and the way to the packet-capture
// dialog. Kept for the whole run by the main window. GUI thread only.

#include "api/orvrecords.h"

#include <QDialog>
#include <QHash>

class Orv;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class DialogSupport : public QDialog
{
    Q_OBJECT
public:
    explicit DialogSupport(QWidget* parent);
    ~DialogSupport() override;

    // Fills the request types the first time the service has offered some, then shows the dialog.
    void OpenSupport(QWidget* parent);
    void ShowAndActivate(QWidget* parent);
    void RetranslateUi();

    // The form, for the main window's and the tests' use.
    QLineEdit* SubjectField() const { return m_textSubject; }
    QPlainTextEdit* DetailsField() const { return m_textDetails; }
    QLineEdit* EmailField() const { return m_textEmail; }
    QComboBox* TypeBox() const { return m_actionType; }
    QPushButton* SubmitButton() const { return m_buttonSubmit; }
    QPushButton* CaptureButton() const { return m_btnCaptureDialog; }
    QLabel* AccountLabel() const { return m_lblAccountType; }
    QLabel* VersionLabel() const { return m_lblVersion; }

Q_SIGNALS:
    void SignalOpenPacketCapture();

public Q_SLOTS:
    void SlotOrvAccountInfo(const CAccountInfo& rAccountInfo);

private Q_SLOTS:
    void SlotSubmit();
    void SlotOrvSupportRequest(bool ok, const QString& response);

private:
    Orv* m_orv = nullptr;
    CAccountInfo m_account;
    QHash<int, QString> m_options;

    QLabel* m_lblVersion = nullptr;
    QLabel* m_lblAccountType = nullptr;
    QLineEdit* m_textSubject = nullptr;
    QPlainTextEdit* m_textDetails = nullptr;
    QLineEdit* m_textEmail = nullptr;
    QComboBox* m_actionType = nullptr;
    QPushButton* m_buttonSubmit = nullptr;
    QLabel* m_lblUrl = nullptr;
    QLabel* m_lblNotice = nullptr;
    QPushButton* m_btnCaptureDialog = nullptr;
    QPushButton* m_btnOk = nullptr;
    class QGroupBox* m_groupAccount = nullptr;
    class QGroupBox* m_groupRequest = nullptr;
    QLabel* m_lblSubject = nullptr;
    QLabel* m_lblDetails = nullptr;
    QLabel* m_lblEmail = nullptr;
};

// Shared by the support and packet-capture dialogs.
namespace supportui {
// "<product> version <v> (<brand> <role>)", from the caller's translation of
// "%1 version %2 (%3 %4)".
QString VersionLine(const QString& format);
// The service's support page as a link, "%1/support".
QString SupportLink();
// A text from the service as a tool tip shows it: tool tips take anything that looks like markup
// as markup, so such a text is converted; any other text is left as it is.
QString PlainToolTip(const QString& text);
} // namespace supportui
