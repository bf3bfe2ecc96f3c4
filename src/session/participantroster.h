#pragma once

// The participant roster of a conference: the dock "plist" that keeps one CParticipant for
// every person, terminal and chat target of the current session, four indexes over them (by
// display name, voice channel, call GUID and client GUID), the list model that the participant
// view shows, and the counts of who is in the data session and on the voice bridge.
//
// Records arrive by three roads: the data session (dataparticipants.cpp), the voice
// bridge (voiceparticipants.cpp) and the chat dock's pseudo participants. What a row
// shows is participantdisplay.cpp.
//
// Threads: everything runs on the GUI thread. The indexes are still guarded by a lock, which is
// never held while a signal is emitted, the model changes or another roster operation runs, so
// receivers may call back into the roster.
//
// Ownership: the roster owns every record; records go when removed, at the end-of-call reset
// and with the roster. It owns the model; the view, the session client, the main window and
// Orv are not owned.

#include "session/participant.h"
#include "session/rosterhost.h"
#include "api/orvrecords.h"
#include "foundation/zbdockwidget.h"

#include <QHash>
#include <QMap>
#include <QModelIndex>
#include <QPointer>
#include <QReadWriteLock>
#include <QString>
#include <QTableView>
#include <QVariant>

#include <functional>

class Orv;
class QStandardItem;
class ZbListModel;

class ParticipantListDockWidget : public ZbDockWidget, public IParticipantList
{
    Q_OBJECT
    Q_INTERFACES(IParticipantList)

public:
    // The process-wide roster while one exists, else null.
    static ParticipantListDockWidget* Instance();

    // orv may be null (no caller lookups, no account updates).
    explicit ParticipantListDockWidget(QWidget* parent, Orv* orv = nullptr);
    ~ParticipantListDockWidget() override;

    // The objects the roster reports to; either may be null (then nothing is asked or sent).
    void SetSessionClient(IRosterSessionClient* client) { m_sessionClient = client; }
    void SetMainWindow(IRosterMainWindow* window) { m_mainWindow = window; }
    IRosterSessionClient* SessionClient() const { return m_sessionClient; }
    // Replaces the caller-directory request (Orv::Four11Lookup by default); the reply must
    // reach SlotOrvFour11. For tests.
    using CallerLookup = std::function<HRESULT(const QString& number, bool quick, const QVariant& key, QObject* callback)>;
    void SetCallerLookup(CallerLookup lookup) { m_callerLookup = std::move(lookup); }

    // Shows the roster's model in the view. View is the participant list view: a QTableView
    // with SetParticipantList(IParticipantList*) and SetDockFloating(bool, bool).
    template <class View>
    void AttachView(View* view)
    {
        AttachTableView(view);
        if (!view)
            return;
        view->SetParticipantList(this);
        QPointer<QTableView> guard(view);
        m_dockFloatHook = [guard, view](bool floating) {
            if (guard)
                view->SetDockFloating(floating, false);
        };
    }
    // The same for a plain table view (no participant list, no floating state).
    void AttachTableView(QTableView* view);
    QTableView* View() const { return m_view; }
    ZbListModel* Model() const { return m_model; }

    // ---- IParticipantList
    HRESULT GetCount(int* count) override;
    HRESULT GetParticipant(int row, CParticipant** participant) override;

    // ---- Lookups: S_OK with the record, E_FAIL with null. GUID texts in any letter case,
    // with or without braces. FindByCall answers the playback and recording terminals (which
    // are in no index) with S_FALSE.
    HRESULT FindByCall(const QString& callGuid, CParticipant** out);
    HRESULT FindByClient(const QString& clientGuid, CParticipant** out);
    HRESULT FindByChannel(const QString& channel, CParticipant** out);
    HRESULT FindByName(const QString& displayName, CParticipant** out);

    // Records listed at most besides the own entry; enters beyond it are logged once and
    // dropped, so a flood costs bounded memory.
    static constexpr int kMaxRosterRows = 2000;

    // The display name a new record gets: the name, or "name (n)" with the first free n.
    // E_FAIL for an empty name and for names of the service's own members.
    HRESULT MakeUniqueName(const QString& name, QString* displayName);
    HRESULT RenameParticipant(CParticipant* participant, const QString& newName);

    // The only way other components change flags: see participantroster.cpp.
    HRESULT SetParticipantFlag(CParticipant* participant, int index, bool value);
    HRESULT SetParticipantFlagByCall(const QString& callGuid, int index, bool value);
    // Applies a participant's status string ("s:" client command) to its record.
    HRESULT ApplyStatusString(const QString& callGuid, const QString& status);

    // Announces the record's leave, then deletes it.
    HRESULT RemoveParticipant(CParticipant* participant);
    // Deletes the record, its row and its index keys without a signal.
    HRESULT DeleteParticipant(CParticipant* participant);
    // Every indexed record leaves, then Public Chat, All Moderators and the others enter again.
    void ReannounceParticipants();

    // The model cell of the participant's row in a column; false when it has no row.
    bool FindParticipantCell(CParticipant* participant, QModelIndex* cell, int column);

    // ---- Voice bridge (voiceparticipants.cpp)
    HRESULT AddVoiceParticipant(bool local, const CVoiceParticipant& record, CParticipant** participant = nullptr);
    void UpdateVoiceParticipant(const CVoiceParticipant& record);
    HRESULT RemoveVoiceParticipant(const CVoiceParticipant& record);
    HRESULT FindVoiceMatch(const CVoiceParticipant& record, CParticipant** participant);
    HRESULT ApplyVoiceRecord(const CVoiceParticipant& record, CParticipant* participant);

    // ---- Data session (dataparticipants.cpp)
    HRESULT AddDataParticipant(bool local, const CParticipantInfo& info, CParticipant** participant = nullptr);
    HRESULT AddLocalParticipant(const QString& callGuid, const QString& clientGuid, const QString& name);
    HRESULT FindDataMatch(const CParticipantInfo& info, CParticipant** participant);
    HRESULT ApplyDataInfo(const CParticipantInfo& info, CParticipant* participant);
    HRESULT AddPlayerParticipant(const QString& callGuid);
    HRESULT AddRecorderParticipant(const QString& callGuid);
    HRESULT IsPlayerCall(const QString& callGuid);
    HRESULT IsRecorderCall(const QString& callGuid);
    HRESULT RemovePlayerParticipant(const QString& callGuid);
    HRESULT RemoveRecorderParticipant(const QString& callGuid);
    // Sends the text privately to every other listed participant (the own entry is skipped),
    // or to every listed moderator other than the own entry.
    HRESULT SendChatToEach(const QString& text);
    HRESULT SendChatToModerators(const QString& text);

    // ---- Display (participantdisplay.cpp)
    HRESULT AddParticipantRow(CParticipant* participant);
    HRESULT UpdateCountsText();
    HRESULT BuildStatusString(QString* status);
    bool RoleDisplayOn() const;
    static QString GetRoleIconPath(const CParticipant* participant);
    static QString GetMicIconPath(const CParticipant* participant);
    static QString GetRoleText(const CParticipant* participant);
    static int GetRoleSortKey(const CParticipant* participant);
    static QString GetClientKindLabel(const CParticipant* participant);
    static QString GetRightsText(const CParticipant* participant);
    static QString GetClientInfoText(const CParticipant* participant);
    static QString GetCallerInfoText(const CFour11& entry, const QString& labelSeparator, const QString& lineBreak);

    // ---- State read by the main window and the docks
    CParticipant* OwnParticipant() const { return m_ownParticipant; }
    CParticipant* PlayerParticipant() const { return m_playerParticipant; }
    CParticipant* RecorderParticipant() const { return m_recorderParticipant; }
    int TotalCount() const { return m_totalCount; }
    int DataCount() const { return m_dataCount; }
    int VoiceCount() const { return m_voiceCount; }
    QString Title() const { return m_title; }
    bool ShowRoles() const { return m_showRoles; }
    const CAccountInfo& AccountInfo() const { return m_accountInfo; }
    bool LogDetails() const { return m_logDetails; }
    // Set by the main window when the session lets the local user see participant details.
    void SetLogDetails(bool on) { m_logDetails = on; }

Q_SIGNALS:
    void SignalParticipantEnter(CParticipant* pParticipant);
    void SignalParticipantUpdate(CParticipant* pParticipant);
    void SignalParticipantLeave(CParticipant* pParticipant);
    void SignalInit(ParticipantListDockWidget* plist);
    void SignalUpdateActionsWidget(bool bRecreate = false);

public Q_SLOTS:
    void SlotDockFloat(bool bFloat);
    void SlotConnectedCall(bool bConnected);
    void SlotOrvAccountInfo(const CAccountInfo& rAccountInfo);
    HRESULT SlotParticipantEnter(const QString& strCallGuid, const QString& strClientGuid, ETerminalType eTerminalType,
                                 const QString& strAlias);
    HRESULT SlotParticipantLeave(const QString& strCallGuid);
    HRESULT SlotOrvFour11(bool bSuccess, const QString& strLookupKey, const CFour11& rFour11);
    HRESULT SlotParticipantStatus(const QString& strCallGuid, const QString& strStatus);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The title and its counts in a language chosen while running.
    void changeEvent(QEvent* event) override;

private:
    enum class Index { Name, Channel, Call, Client };
    // Index access: each takes the lock for itself and calls nothing else.
    HRESULT FindIn(Index index, const QString& key, CParticipant** out);
    void IndexInsert(Index index, const QString& key, CParticipant* participant);
    void IndexRemove(Index index, const QString& key, CParticipant* participant);

    void FreeNameSuffix(const QString& displayName);
    bool RosterFull(bool local);
    void SetModelColumns();
    void RefreshRow(CParticipant* participant, int index);
    void ApplyNameFont(CParticipant* participant);
    HRESULT AddTerminal(bool player, const QString& callGuid);
    HRESULT RemoveTerminal(bool player, const QString& callGuid);
    HRESULT IsTerminalCall(CParticipant* terminal, const QString& callGuid) const;
    void StartCallerLookup(CParticipant* participant);
    bool HasRow(CParticipant* participant) const { return m_rowItems.contains(participant); }

    Orv* m_orv = nullptr;
    CAccountInfo m_accountInfo;
    QTableView* m_view = nullptr;
    ZbListModel* m_model = nullptr; // owned

    // Guards the four indexes below. Non-recursive, held only inside FindIn, IndexInsert,
    // IndexRemove and the short copies of reset and re-announcement.
    QReadWriteLock m_rosterLock;
    QMap<QString, CParticipant*> m_byDisplayName; // displayName as is
    QMap<QString, CParticipant*> m_byChannel;     // channel upper-cased
    QMap<QString, CParticipant*> m_byCallGuid;    // GuidText(callGuid)
    QMap<QString, CParticipant*> m_byClientGuid;  // GuidText(clientGuid)

    // The column-1 item of each record that has a row; finds a row without scanning the model.
    QHash<CParticipant*, QStandardItem*> m_rowItems;

    CParticipant* m_ownParticipant = nullptr;
    CParticipant* m_recorderParticipant = nullptr; // outside the indexes
    CParticipant* m_playerParticipant = nullptr;   // outside the indexes
    // Another record than participant holds the presenter or controller mark (index 3 or 5).
    bool HoldsMarkOtherThan(int index, const CParticipant* participant);
    QString m_presenterCall;
    QString m_controllerCall;
    QString m_title;
    // The title carries the counts once a session has counted anyone.
    bool m_countsShown = false;
    int m_totalCount = 0;
    int m_dataCount = 0;
    int m_voiceCount = 0;
    bool m_showRoles = false;
    bool m_logDetails = false;
    bool m_rosterFullLogged = false;
    // Per name, the lowest n for which "name (n)" may be free (all lower ones are taken).
    QHash<QString, int> m_nameSuffixHint;

    IRosterSessionClient* m_sessionClient = nullptr;
    IRosterMainWindow* m_mainWindow = nullptr;
    CallerLookup m_callerLookup;
    std::function<void(bool)> m_dockFloatHook;
};
