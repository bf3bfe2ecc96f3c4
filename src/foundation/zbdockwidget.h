#pragma once

// The base of the main window's dock windows. It remembers the geometry a dock had while
// floating (settings key "pref_geometry_" + name) and restores it when the dock floats again,
// never lets a floating dock be closed or hidden away (closing docks it again), can be
// suppressed and brought back exactly as it was, and carries a help panel that prompts the
// user towards the next step. GUI thread only.

#include <QDockWidget>
#include <QObject>
#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

enum EHelpPanel {
    eHelpPanelNone = 0,
    eHelpPanelAccountSetup = 1,
    eHelpPanelCreateSession = 2,
};

// A prompt of one text and one button shown in a host widget.
class ZbHelpPanel : public QObject
{
    Q_OBJECT
public:
    explicit ZbHelpPanel(QObject* parent = nullptr);

    // Builds the panel's layout, label and button on the host; a null host leaves the panel
    // without host, and later SetPanel calls do nothing.
    void Attach(QWidget* host);
    // Shows the prompt of the kind (0 hides it); empty texts take the kind's defaults.
    void SetPanel(EHelpPanel kind, const QString& text, const QString& buttonText);
    EHelpPanel Kind() const { return m_kind; }
    QLabel* Label() const { return m_label; }
    QPushButton* Button() const { return m_button; }

Q_SIGNALS:
    void SignalHelpPanel(EHelpPanel eHelpPanel);

public Q_SLOTS:
    void SlotButtonClicked();

private:
    QWidget* m_host = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_button = nullptr;
    EHelpPanel m_kind = eHelpPanelNone;
};

class ZbDockWidget : public QDockWidget
{
    Q_OBJECT
public:
    ZbDockWidget(QWidget* parent, const QString& name);
    ~ZbDockWidget() override;

    void AttachHelpPanel(QWidget* host);
    void SetHelpPanel(EHelpPanel kind, const QString& text, const QString& buttonText);
    EHelpPanel HelpPanel() const;
    ZbHelpPanel* Panel() const { return m_helpPanel; }

    // Hides the dock, remembering whether it floated and was visible; false brings it back so.
    void SetSuppressed(bool suppress);
    bool IsSuppressed() const { return m_suppressed; }
    // Applies the stored floating geometry; finished also ends the restore-pending state.
    void RestoreGeometry(bool finished);
    bool IsRestorePending() const { return m_restorePending; }
    // A floating dock goes back into its place in the window and shows there; a docked one
    // stays as it is.
    void DockBack();
    QString GeometryKey() const { return m_geometryKey; }

Q_SIGNALS:
    void SignalHelpPanel(EHelpPanel eHelpPanel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Qt names the title bar's Close and Float buttons only when the dock's features change:
    // after a change of language they kept the first language's names.
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void SlotShow();
    void SlotSaveGeometry();
    void SlotRestoreGeometry();

private:
    bool IsFloatingWindow() const { return isWindow(); }

    QString m_name;
    QString m_geometryKey;
    // While set, moves and resizes are not saved: the stored geometry is still being applied.
    bool m_restorePending = true;
    bool m_suppressed = false;
    bool m_wasFloating = false;
    bool m_wasVisible = true;
    ZbHelpPanel* m_helpPanel = nullptr; // owned
};
