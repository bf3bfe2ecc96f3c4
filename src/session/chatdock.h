#pragma once

// The main window's text-chat dock ("Text Chat"): one conversation per chat target (the whole
// session, all moderators, or one participant), a selector of the targets the user may reach,
// the view of the chosen conversation and the input line. Received lines are filed into their
// conversations and either shown or announced by an unread mark and a red dock. A few typed
// words are local commands instead of chat.
//
// The dock does not talk to the session: outgoing lines and text commands go to the main
// window (IChatHost), which also hands it every received line. Conversations are the
// chatHistory of the roster's records, so they go with their records.
//
// GUI thread only. Widgets belong to the main window's form and are set by SetWidgets; the
// roster and the host are not owned.

#include "foundation/zbdockwidget.h"
#include "foundation/zbtypes.h"
#include "session/chatformat.h"

#include <QColor>
#include <QHash>
#include <QPersistentModelIndex>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class CParticipant;
class IChatHost;
class ParticipantListDockWidget;
class QAbstractButton;
class QComboBox;
class QLabel;
class QTextEdit;

class ChatDockWidget : public ZbDockWidget
{
    Q_OBJECT
public:
    explicit ChatDockWidget(QWidget* parent);
    ~ChatDockWidget() override;

    // Stores the collaborators, makes the widget connections and shows the stored scroll mode
    // ("mem_chatScroll"). view is the form's chat browser, input its message editor.
    void SetWidgets(IChatHost* host, ParticipantListDockWidget* roster, QComboBox* selector, QTextEdit* view,
                    QTextEdit* input, QLabel* label, QAbstractButton* sendButton, QAbstractButton* scrollButton);

    // Files and shows one received line; raw lines are already HTML.
    void ReceiveMessage(const QString& callGuid, const QString& text, bool bPrivate, bool raw);
    // A red system line, as if the entry with that call GUID had sent it publicly.
    void DisplayMessage(const QString& callGuid, const QString& text);
    // Switches emoticons and says so in Public Chat.
    void SetEmoticons(bool on);
    bool Emoticons() const { return m_formatter.Emoticons(); }
    // E_FAIL when nothing changes; a change of the first rebuilds the selector.
    HRESULT SetChatPermissions(bool allowPrivateChatToGuests, bool allowPublicChat);
    // Keeps the selector in step with presentation rights.
    void SetPresentationGranted(const QString& callGuid, bool granted);
    // Appends a line to the participant's conversation, and to the view while Public Chat is
    // shown; a null participant only shows it (replies of text commands).
    void AddOwnMessage(CParticipant* participant, const QString& line);
    // Empties the view.
    void Clear();

    // One display line (see ChatFormatter::FormatLine) with the record as sender.
    int FormatLine(QString& out, CParticipant* sender, const QString& text, ChatLineKind kind, bool raw) const;
    const ChatFormatter& Formatter() const { return m_formatter; }

    QString CurrentTarget() const { return m_currentTarget; }
    QString ReplyTarget() const { return m_replyTarget; }
    QString PublicChatName() const { return m_publicChatName; }
    QString AllModeratorsName() const { return m_allModeratorsName; }
    bool AllowPrivateChatToGuests() const { return m_allowPrivateChatToGuests; }
    bool AllowPublicChat() const { return m_allowPublicChat; }
    bool AutoScroll() const { return m_autoScroll; }
    bool IsAlert() const { return m_alert; }

public Q_SLOTS:
    void SlotConnectedCall(bool bConnected);
    HRESULT SlotParticipantEnter(CParticipant* pParticipant);
    HRESULT SlotParticipantUpdate(CParticipant* pParticipant);
    HRESULT SlotParticipantLeave(CParticipant* pParticipant);
    void SlotInit(ParticipantListDockWidget* plist);
    HRESULT SlotChatToChanged(const QString& strParticipant);
    // The selector's choice (its current index); ignores a move of the chosen entry.
    HRESULT SlotChatIndexChanged(int index);
    HRESULT SlotEnterPressed();
    HRESULT SlotScrollPressed(bool bPressed);
    HRESULT SlotChatSelected();
    HRESULT SlotSliderAction(int nAction);
    HRESULT SlotSliderMoved(int nPosition);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The group targets' shown names follow a language chosen while running; their keys stay.
    void changeEvent(QEvent* event) override;

private:
    int IndexOfTarget(const QString& name) const;
    // The text the selector shows for a target's key.
    QString ShownName(const QString& key) const;
    void MarkUnread(const QString& name);
    void SetAlert(bool on);
    void AppendToView(const QString& text);
    // Drops the oldest lines of the view once it holds more than the shown conversation keeps.
    void TrimView();
    void ApplyScrollMode();
    HRESULT AppendToHistory(CParticipant* participant, const QString& line);
    void AppendToHistoryByCall(const QString& callGuid, const QString& line);
    HRESULT UpdateInputState(const QString& name, CParticipant* participant);
    HRESULT ExecuteLocalCommand(CParticipant* target, const QString& text);
    HRESULT SendChatTo(CParticipant* target, const QString& text);
    // The most UTF-8 bytes of one chat line on the wire: a session packet holds 4096 bytes with
    // its header, target, routing tag, length and the chat mark.
    static constexpr int kMaxChatLineBytes = 4000;
    // The text as lines of at most maxBytes each (cut after a blank where one is near, never
    // inside a character); joined again they give the text.
    static QStringList SplitChatLine(const QString& text, int maxBytes = kMaxChatLineBytes);
    // Runs a text command locally and shows a non-empty answer.
    void RunLocally(const QString& commandLine);
    CParticipant* Find(const QString& callGuid) const;
    CParticipant* FindName(const QString& name) const;
    bool IsGroup(const CParticipant* participant, const QString& guid) const;
    bool IsModeratorMe() const;

    IChatHost* m_host = nullptr;
    std::optional<QColor> m_savedWindowColour;
    ParticipantListDockWidget* m_roster = nullptr;
    QPointer<QComboBox> m_selector;
    QPointer<QTextEdit> m_view;
    QPointer<QTextEdit> m_input;
    QPointer<QLabel> m_label;
    QPointer<QAbstractButton> m_sendButton;
    QPointer<QAbstractButton> m_scrollButton;
    // Each target's row in the selector, by display name.
    QHash<QString, QPersistentModelIndex> m_targetRows;
    // The name each listed record was entered under, to follow its renames.
    QHash<const CParticipant*, QString> m_targetNames;
    QIcon m_unreadIcon;
    QIcon m_blankIcon;
    QString m_currentTarget;
    QString m_publicChatName;
    QString m_allModeratorsName;
    QString m_replyTarget;
    // The target the prompt was last made for, to make it again in another language.
    QString m_inputStateName;
    bool m_inputStateShown = false;
    ChatFormatter m_formatter;
    bool m_allowPrivateChatToGuests = false;
    bool m_allowPublicChat = false;
    bool m_autoScroll = true;
    bool m_alert = false;
};
