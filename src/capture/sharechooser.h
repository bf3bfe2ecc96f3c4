#pragma once

// The share chooser: the modal dialog in which the presenter settles the presentation quality
// and options (outline, HideMe, recording) before sharing and while presenting. It edits a private copy of the capture configuration and writes
// the copy back, and saves it, only on OK. Sections listing applications or monitors appear
// only when the grabber supplies such lists, which no grabber of this system does.
//
// Threads: the dialog lives and runs on the GUI thread. It touches the live configuration
// only in SlotOK.

#include "capture/captureconfig.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ZB {

class Applications;
class ICaptureInternal;
class WindowList;

class CAppChooser : public QDialog, public DebugObject
{
    Q_OBJECT

public:
    // config and capture are not owned; capture may be null (no lists, Reload answers E_FAIL).
    CAppChooser(QWidget *parent, CaptureConfig *config, const QString &title, ICaptureInternal *capture);
    ~CAppChooser() override;

    // Re-reads the lists and refreshes every control from the working copy. S_OK, or E_FAIL
    // without a capture view (the controls are refreshed all the same).
    HRESULT Reload();

    // Registers the dialog as the grabbers' share chooser (CaptureBase::SetShareChooserRunner).
    static void Register();
    // Runs the dialog modally over config, as a grabber does; the dialog's result.
    static int Run(CaptureConfig *config, const QString &title, ICaptureInternal *capture);

    // For tests and diagnostics.
    CaptureConfig &GetWorkingCopy() { return m_workingCopy; }
    int GetScreenDepth() const { return m_nScreenDepth; }
    bool IsQualityGroupShown() const { return m_bQualityGroupShown; }
    QRadioButton *GetHighButton() const { return m_pHigh; }
    QRadioButton *GetGoodButton() const { return m_pGood; }
    QRadioButton *GetMediumButton() const { return m_pMedium; }
    QRadioButton *GetLowButton() const { return m_pLow; }
    QCheckBox *GetOutlineBox() const { return m_pOutline; }
    QCheckBox *GetHideMeBox() const { return m_pHideMe; }
    QCheckBox *GetRecordBox() const { return m_pRecord; }
    QPushButton *GetOkButton() const { return m_pOk; }
    QPushButton *GetCancelButton() const { return m_pCancel; }
    QPushButton *GetRefreshButton() const { return m_pRefresh; }
    // Overrides the widget's colour depth (0 = ask the widget), to stand in for other screens.
    void SetDepthOverride(int depth) { m_nDepthOverride = depth; }

public slots:
    void SlotDisplayChanged();
    void SlotOK();
    void SlotCancel();
    void SlotRefresh();
    void SlotQualityHigh();
    void SlotQualityGood();
    void SlotQualityMedium();
    void SlotQualityLow();
    void SlotShowOutline();
    void SlotHideMe();
    void SlotShareClipboard();
    void SlotAutoRecord();
    void SlotApplicationClicked(QTreeWidgetItem *pItem, int iColumn);
    void SlotMonitorClicked(QTreeWidgetItem *pItem, int iColumn);

protected:
    bool event(QEvent *e) override;

private:
    void ReleaseLists();
    void UpdateQualityButtons();
    void UpdateOkButton();
    void FillApplicationTree();
    void FillMonitorTree();

    ICaptureInternal *m_pCapture;
    CaptureConfig *m_pConfig;
    CaptureConfig m_workingCopy;
    QString m_title;
    int m_nScreenDepth = 16;
    zbuint32 m_nOwnApplicationId = 0;
    WindowList *m_pWindows = nullptr;
    Applications *m_pApplications = nullptr;
    QTreeWidget *m_pApplicationTree = nullptr;
    QTreeWidget *m_pMonitorTree = nullptr;
    QCheckBox *m_pHideMe = nullptr;
    QCheckBox *m_pOutline = nullptr;
    QCheckBox *m_pClipboard = nullptr;
    QCheckBox *m_pRecord = nullptr;
    QRadioButton *m_pHigh = nullptr;
    QRadioButton *m_pGood = nullptr;
    QRadioButton *m_pMedium = nullptr;
    QRadioButton *m_pLow = nullptr;
    QPushButton *m_pRefresh = nullptr;
    QPushButton *m_pOk = nullptr;
    QPushButton *m_pCancel = nullptr;
    QTreeWidgetItem *m_pOwnApplicationItem = nullptr;
    QTreeWidgetItem *m_pDesktopItem = nullptr;
    QTreeWidgetItem *m_pAllMonitorsItem = nullptr;
    bool m_bQualityGroupShown = true;
    bool m_bAllowRecord = false;
    int m_nDepthOverride = 0;
};

} // namespace ZB
