#pragma once

// The main window's two lists of what the web service holds: the account's recordings
// ("recorder.myRecordings") and the service's how-to videos ("getVideos"). Each dock keeps its
// table current from the client's replies, whoever asked; play, rename and delete requests go
// from the table through the main window to the recorder dialog. GUI thread only.

#include "foundation/zbdockwidget.h"
#include "sessions/recordedtableview.h"
#include "sessions/recordedsessionlist.h"

#include <QPointer>

class Orv;
class ZbListModel;

// What the two docks share; the list request and reply differ.
class RecordingListDock : public ZbDockWidget, public IRecordedSessionList
{
    Q_OBJECT
    Q_INTERFACES(IRecordedSessionList)

public:
    // `orv` is kept, not owned (the program's client when null).
    RecordingListDock(QWidget* parent, const QString& name, Orv* orv);
    ~RecordingListDock() override;

    void SetView(RecordedTableView* table);
    RecordedTableView* View() const { return m_table; }
    int Clear();

    // Renaming goes through the recorder dialog: always E_FAIL.
    int EditRecording(const CRecordedSession& rSession) override;
    // Asks first; Yes: the client's status of the delete request; No: 1, nothing sent.
    int DeleteRecording(const CRecordedSession& rSession) override;

public Q_SLOTS:
    void SlotOrvAccountInfo(CAccountInfo rAccountInfo);
    void SlotOrvUpdateRecording(bool bSuccess, CRecordedSession rSession);
    void SlotOrvUpdateRecordingDurations(bool bSuccess, bool bAll);
    void SlotOrvDeleteRecording(bool bSuccess, CRecordedSession rSession);
    void SlotDockFloat(bool bFloat);

protected:
    virtual HRESULT RequestList() = 0;
    virtual bool HidesDateColumn() const = 0;
    virtual QString DeleteQuestion() const = 0;
    // The list's name in the log (not translated).
    virtual QString ListName() const = 0;
    // Replaces the rows and logs the names now shown ("Gui: <list>: <n> listed: a; b").
    void FillList(bool bSuccess, const CRecordedSessionVector& rSessions);
    void LogRows() const;

    Orv* m_orv = nullptr;
    CAccountInfo m_account;
    ZbListModel* m_model = nullptr;
    // The table belongs to the main window's form, which may delete it first.
    QPointer<RecordedTableView> m_table;
};

class RecordedDockWidget : public RecordingListDock
{
    Q_OBJECT

public:
    explicit RecordedDockWidget(QWidget* parent, Orv* orv = nullptr);

public Q_SLOTS:
    void SlotOrvGetRecordings(bool bSuccess, CRecordedSessionVector rSessions);

protected:
    HRESULT RequestList() override;
    bool HidesDateColumn() const override { return false; }
    QString DeleteQuestion() const override;
    QString ListName() const override { return QStringLiteral("My Recordings"); }
};

class VideoDockWidget : public RecordingListDock
{
    Q_OBJECT

public:
    explicit VideoDockWidget(QWidget* parent, Orv* orv = nullptr);

public Q_SLOTS:
    void SlotOrvGetVideos(bool bSuccess, CRecordedSessionVector rSessions);

protected:
    HRESULT RequestList() override;
    bool HidesDateColumn() const override { return true; }
    QString DeleteQuestion() const override;
    QString ListName() const override { return QStringLiteral("How-to Videos"); }
};
