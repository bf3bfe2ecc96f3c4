#pragma once

// The table view of a participant list (the roster in the participants dock, the hand-raise
// queue): a press, or the Menu key, Shift+F10 or Return on the current row, turns into the
// "Participant Options" menu for that participant, through which a moderator, the presenter or
// the host manages the microphone, remote control, presentation, remote support, moderator
// rights and disconnection; a press in the leftmost strip toggles the participant's microphone
// at once.
//
// The view reaches a row's record only through its dock's IParticipantList, and acts through
// the session client, the web service ("zap") and the main window (muting). GUI thread only;
// the menu runs a nested event loop, after which the record is fetched again.

#include "foundation/zbtypes.h"

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QTimer>

#include <functional>

class CParticipant;
class IChatHost;
class IParticipantList;
class TelarixClient;

class ParticipantListView : public QTableView
{
    Q_OBJECT
public:
    // The entries of the participant menu.
    enum class Entry {
        None,
        Name,
        Info,
        DoneSpeaking,
        AllowToSpeak,
        CloseMic,
        OpenMic,
        GrantControl,
        RevokeControl,
        StopPresenting,
        MakePresenter,
        StopSupport,
        StartSupport,
        RevokeModerator,
        GrantModerator,
        Disconnect,
        SortByName,
        SortByRole,
        SortByArrival,
    };

    // What the menu reads of the local user's session when it opens.
    struct SessionFacts {
        bool moderator = false;
        bool presenter = false;
        bool host = false;
        bool hasPresenter = false;
        bool pointToPoint = false;
        int accountType = 0;
        QString presenterCall;
        QString ownCallGuid;
    };

    // The media right of remote support, whose four characters read "SUPT".
    static constexpr zbuint32 kSupportFourCC = 0x54505553;
    // The strip of the view (viewport x up to this) that toggles the microphone.
    static constexpr int kIconStripWidth = 15;

    explicit ParticipantListView(QWidget* parent = nullptr);
    ~ParticipantListView() override;

    void SetParticipantList(IParticipantList* list) { m_participantList = list; }
    IParticipantList* ParticipantList() const { return m_participantList; }
    void SetDockFloating(bool floating, bool force);
    bool DockFloating() const { return m_dockFloating; }
    void EnableSorting(bool on);
    void SelectSortColumn(int column);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // The session client read and called by the menu, and the main window that mutes; null
    // leaves their entries without effect.
    void SetSessionClient(TelarixClient* client);
    void SetHost(IChatHost* host) { m_host = host; }
    IChatHost* Host() const { return m_host; }
    // Replaces the web-service "zap" (Orv's by default). For tests.
    using ZapFunction = std::function<HRESULT(const QString& guid, QObject* callback)>;
    void SetZap(ZapFunction zap) { m_zap = std::move(zap); }

    HRESULT MuteParticipant(CParticipant* participant, bool muted);

    // The facts of the session client now (all clear without one).
    SessionFacts ReadSessionFacts() const;
    // Builds the menu for the record as the local user sees it; every action carries its
    // Entry in data(). The caller owns the menu.
    QMenu* BuildMenu(const CParticipant* p, const SessionFacts& facts, QWidget* parent) const;
    // Runs a chosen entry on the record; call and client are its GUID texts from when the
    // menu opened.
    void RunEntry(Entry entry, CParticipant* p, const SessionFacts& facts, const QString& call,
                  const QString& client);
    // The text of the participant information box.
    static QString InfoText(const CParticipant* p);

    // The menu while it is open, for tests and accessibility; null otherwise.
    QMenu* OpenMenu() const { return m_openMenu; }

Q_SIGNALS:
    void SignalShowMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private Q_SLOTS:
    void SlotTimeOut();
    void SlotShowMenu();

private:
    bool InIconStrip() const { return m_pressPos.x() <= kIconStripWidth; }
    // Opens the menu of the record in `row` at the global point `at`; in the icon strip the
    // microphone is toggled instead.
    void ShowMenu(int row, const QPoint& at, bool iconStrip);
    void ShowMenuForCurrentRow();
    void QuickMicToggle(CParticipant* p, const SessionFacts& facts);

    IParticipantList* m_participantList = nullptr;
    QTimer m_menuTimer;
    int m_menuDelay = 0;
    QPoint m_pressGlobalPos;
    QPoint m_pressPos;
    Qt::MouseButton m_pressButton = Qt::LeftButton;
    bool m_sortingOn = true;
    int m_sortColumn = 1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_dockFloating = false;

    QPointer<TelarixClient> m_client;
    // The account type of the current session, as the session client last announced it.
    int m_accountType = 0;
    IChatHost* m_host = nullptr;
    ZapFunction m_zap;
    QPointer<QMenu> m_openMenu;
};
