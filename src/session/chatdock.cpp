#include "session/chatdock.h"

#include "core/hresult.h"
#include "foundation/pref.h"
#include "session/chathost.h"
#include "session/emoticons.h"
#include "session/participantroster.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

const QString kLineEnd = QStringLiteral("<br />\r\n");
const QString kScrollKey = QStringLiteral("mem_chatScroll");
const QString kPrivMixKey = QStringLiteral("pref_privChatMix");
const QString kPubMixKey = QStringLiteral("pref_pubChatMix");

// What one conversation keeps: a busy or hostile session could otherwise grow a record's
// history, and the HTML the view is rebuilt from, without end. Past the cap the oldest lines
// go, a quarter of the cap at a time so that the cost per line stays constant. The two groups
// keep more; with the roster's bound the histories hold at most about 130 MB in all.
constexpr int kMaxGroupHistoryChars = 256 * 1024;
constexpr int kMaxHistoryChars = 32 * 1024;
// Lines the view holds; older ones scroll out.
constexpr int kMaxViewLines = 500;

// The characters the view keeps of the conversation shown: its history's cap. Lines appended
// while it is shown would otherwise pile up to kMaxViewLines lines of any length, each laid out
// and kept with its glyphs, so that every new line cost more and the view far outgrew the
// history it was shown from. The view's text is never longer than the HTML it came from, so it
// still holds every line the history holds. Like the history, it drops a quarter at a time.
int ViewCap(bool group)
{
    return group ? kMaxGroupHistoryChars : kMaxHistoryChars;
}

// A target's key in the selector: its name when it entered. The shown text of the group targets
// follows the language, so the key is never read from the text.
constexpr int kTargetKeyRole = Qt::UserRole + 1;

bool IsSeparator(const QComboBox* box, int index)
{
    return box->itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

} // namespace

ChatDockWidget::ChatDockWidget(QWidget* parent) : ZbDockWidget(parent, QStringLiteral("chat"))
{
    InitChatResources();
    setWindowTitle(tr("Text Chat"));
    m_unreadIcon = QIcon(EmoticonFolder() + QStringLiteral("message_add.png"));
    m_blankIcon = QIcon(EmoticonFolder() + QStringLiteral("blank.png"));
    m_publicChatName = tr("Public Chat");
    m_allModeratorsName = tr("All Moderators");
}

QString ChatDockWidget::ShownName(const QString& key) const
{
    if (key == m_publicChatName)
        return tr("Public Chat");
    if (key == m_allModeratorsName)
        return tr("All Moderators");
    return key;
}

void ChatDockWidget::changeEvent(QEvent* event)
{
    ZbDockWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    if (m_selector) {
        for (const QString& key : {m_publicChatName, m_allModeratorsName}) {
            const int index = IndexOfTarget(key);
            if (index >= 0)
                m_selector->setItemText(index, ShownName(key));
        }
    }
    // The window's form put its own prompt back when the language was chosen, before Qt tells
    // the widgets: the prompt, and the field's tool tip that a screen reader gives as its
    // description, say again whom the line goes to, a private recipient above all.
    if (m_inputStateShown)
        UpdateInputState(m_inputStateName, m_inputStateName.isEmpty() ? nullptr : FindName(m_inputStateName));
}

ChatDockWidget::~ChatDockWidget()
{
    if (m_scrollButton)
        Pref::UnbindWidget(m_scrollButton);
    if (m_selector)
        m_selector->clear();
}

void ChatDockWidget::SetWidgets(IChatHost* host, ParticipantListDockWidget* roster, QComboBox* selector,
                                QTextEdit* view, QTextEdit* input, QLabel* label, QAbstractButton* sendButton,
                                QAbstractButton* scrollButton)
{
    m_host = host;
    m_roster = roster;
    m_selector = selector;
    m_view = view;
    m_input = input;
    m_label = label;
    m_sendButton = sendButton;
    m_scrollButton = scrollButton;
    if (m_selector)
        m_selector->setIconSize(QSize(12, 12));
    if (m_scrollButton)
        m_scrollButton->setCheckable(true);
    if (m_label) {
        QFont font = this->font();
        font.setPointSize(11);
        m_label->setFont(font);
    }
    // Widget signals are queued: a selector change, a click or a new selection is handled
    // after the event that caused it.
    if (m_input)
        connect(m_input, &QTextEdit::textChanged, this, &ChatDockWidget::SlotChatSelected, Qt::QueuedConnection);
    if (m_view) {
        connect(m_view, &QTextEdit::selectionChanged, this, &ChatDockWidget::SlotChatSelected, Qt::QueuedConnection);
        connect(m_view->verticalScrollBar(), &QScrollBar::actionTriggered, this, &ChatDockWidget::SlotSliderAction);
        connect(m_view->verticalScrollBar(), &QScrollBar::sliderMoved, this, &ChatDockWidget::SlotSliderMoved);
    }
    if (m_sendButton)
        connect(m_sendButton, &QAbstractButton::clicked, this, &ChatDockWidget::SlotEnterPressed, Qt::QueuedConnection);
    if (m_scrollButton)
        connect(m_scrollButton, &QAbstractButton::clicked, this, &ChatDockWidget::SlotScrollPressed,
                Qt::QueuedConnection);
    // The chosen entry, not its text or icon: marking an entry read changes its icon, which
    // must not count as a new choice.
    if (m_selector)
        connect(m_selector, &QComboBox::currentIndexChanged, this, &ChatDockWidget::SlotChatIndexChanged,
                Qt::QueuedConnection);
    if (m_view)
        m_view->document()->setMaximumBlockCount(kMaxViewLines);
    if (m_scrollButton) {
        Pref::BindWidget(m_scrollButton, kScrollKey, true);
        m_autoScroll = m_scrollButton->isChecked();
    }
    ApplyScrollMode();
}

int ChatDockWidget::FormatLine(QString& out, CParticipant* sender, const QString& text, ChatLineKind kind,
                               bool raw) const
{
    if (!sender)
        return m_formatter.FormatLine(out, nullptr, text, kind, raw);
    const ChatSender who{sender->displayName, sender->chatColour};
    return m_formatter.FormatLine(out, &who, text, kind, raw);
}

// ---------------------------------------------------------------------------------------------
// Small helpers

CParticipant* ChatDockWidget::Find(const QString& callGuid) const
{
    CParticipant* participant = nullptr;
    if (m_roster)
        m_roster->FindByCall(callGuid, &participant);
    return participant;
}

CParticipant* ChatDockWidget::FindName(const QString& name) const
{
    CParticipant* participant = nullptr;
    if (m_roster)
        m_roster->FindByName(name, &participant);
    return participant;
}

bool ChatDockWidget::IsGroup(const CParticipant* participant, const QString& guid) const
{
    return participant && GuidText(participant->callGuid) == guid;
}

bool ChatDockWidget::IsModeratorMe() const
{
    const CParticipant* own = m_roster ? m_roster->OwnParticipant() : nullptr;
    return own && own->moderator;
}

int ChatDockWidget::IndexOfTarget(const QString& name) const
{
    if (!m_selector)
        return -1;
    // The rows follow insertions and removals before them, so a lookup stays one hash probe
    // however many targets the session has.
    const QPersistentModelIndex row = m_targetRows.value(name);
    if (!row.isValid() || row.model() != m_selector->model() || m_selector->itemData(row.row(), kTargetKeyRole).toString() != name)
        return -1;
    return row.row();
}

void ChatDockWidget::MarkUnread(const QString& name)
{
    const int index = IndexOfTarget(name);
    if (index >= 0)
        m_selector->setItemIcon(index, m_unreadIcon);
    SetAlert(true);
}

void ChatDockWidget::SetAlert(bool on)
{
    QPalette pal = palette();
    if (on) {
        if (!m_savedWindowColour)
            m_savedWindowColour = QApplication::palette().color(QPalette::Window);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setBrush(group, QPalette::Window, QBrush(QColor(255, 0, 0)));
        setPalette(pal);
        m_alert = true;
        return;
    }
    if (m_savedWindowColour) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setBrush(group, QPalette::Window, QBrush(*m_savedWindowColour));
        setPalette(pal);
    }
    m_alert = false;
}

void ChatDockWidget::AppendToView(const QString& text)
{
    if (!m_view)
        return;
    m_view->append(text);
    TrimView();
    if (m_autoScroll)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void ChatDockWidget::TrimView()
{
    QTextDocument* document = m_view->document();
    const bool group = m_currentTarget == m_publicChatName || m_currentTarget == m_allModeratorsName;
    const int cap = ViewCap(group);
    const int total = document->characterCount();
    if (total <= cap)
        return;
    // Whole lines from the top, never the newest one.
    int drop = 0;
    QTextBlock block = document->firstBlock();
    while (block.isValid() && block != document->lastBlock() && total - drop > cap * 3 / 4) {
        drop += block.length();
        block = block.next();
    }
    if (drop <= 0)
        return;
    QTextCursor cursor(document);
    cursor.setPosition(0);
    cursor.setPosition(block.position(), QTextCursor::KeepAnchor);
    // The line that becomes the first keeps its own look, as when the line cap drops one.
    const QTextCharFormat format = cursor.blockCharFormat();
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(format);
}

void ChatDockWidget::ApplyScrollMode()
{
    if (!m_view)
        return;
    if (m_autoScroll)
        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    else
        m_view->ensureCursorVisible();
}

HRESULT ChatDockWidget::AppendToHistory(CParticipant* participant, const QString& line)
{
    if (!participant)
        return E_INVALIDARG;
    QString& history = participant->chatHistory;
    history += line + kLineEnd;
    const bool group = IsGroup(participant, kPublicChatGuid) || IsGroup(participant, kAllModeratorsGuid);
    const int cap = group ? kMaxGroupHistoryChars : kMaxHistoryChars;
    if (history.size() > cap) {
        const int cut = history.indexOf(kLineEnd, history.size() - cap * 3 / 4);
        history.remove(0, cut < 0 ? history.size() : cut + kLineEnd.size());
    }
    return S_OK;
}

void ChatDockWidget::AppendToHistoryByCall(const QString& callGuid, const QString& line)
{
    if (CParticipant* participant = Find(callGuid))
        AppendToHistory(participant, line);
}

// ---------------------------------------------------------------------------------------------
// Targets

void ChatDockWidget::SlotConnectedCall(bool)
{
    m_targetRows.clear();
    m_targetNames.clear();
    if (m_selector)
        m_selector->clear();
}

HRESULT ChatDockWidget::SlotParticipantEnter(CParticipant* p)
{
    if (!p)
        return E_FAIL;
    if (p->local)
        return S_FALSE;
    const bool isPublic = IsGroup(p, kPublicChatGuid);
    const bool isModerators = IsGroup(p, kAllModeratorsGuid);
    const bool reachable = p->host || p->presenter || p->moderator || isPublic || isModerators
        || m_allowPrivateChatToGuests;
    const int index = IndexOfTarget(p->displayName);
    if (!reachable) {
        if (index >= 0)
            SlotParticipantLeave(p);
        return S_FALSE;
    }
    if (index >= 0 || !m_selector)
        return S_FALSE;
    m_selector->addItem(m_blankIcon, ShownName(p->displayName));
    const int added = m_selector->count() - 1;
    m_selector->setItemData(added, p->displayName, kTargetKeyRole);
    m_targetRows.insert(p->displayName, QPersistentModelIndex(m_selector->model()->index(added, 0)));
    m_targetNames.insert(p, p->displayName);
    if (isModerators)
        m_selector->insertSeparator(added + 1);
    return S_OK;
}

HRESULT ChatDockWidget::SlotParticipantUpdate(CParticipant* p)
{
    if (!p)
        return S_FALSE;
    // A renamed record keeps its entry and, when chosen, the choice: whoever takes the old
    // name later is somebody else and gets nothing chosen under it.
    const auto known = m_targetNames.constFind(p);
    if (known != m_targetNames.cend() && *known != p->displayName) {
        const QString oldName = *known;
        const int index = IndexOfTarget(oldName);
        m_targetRows.remove(oldName);
        m_targetNames.remove(p);
        if (index >= 0) {
            if (IndexOfTarget(p->displayName) >= 0) {
                m_selector->removeItem(index);
            } else {
                m_selector->setItemText(index, p->displayName);
                m_selector->setItemData(index, p->displayName, kTargetKeyRole);
                m_targetRows.insert(p->displayName, QPersistentModelIndex(m_selector->model()->index(index, 0)));
                m_targetNames.insert(p, p->displayName);
            }
        }
        if (m_currentTarget == oldName) {
            m_currentTarget = p->displayName;
            UpdateInputState(m_currentTarget, p);
        }
    }
    if (p->terminalType == eTerminalClient)
        return SlotParticipantEnter(p);
    return S_FALSE;
}

HRESULT ChatDockWidget::SlotParticipantLeave(CParticipant* p)
{
    if (!p || p->displayName.isEmpty())
        return E_FAIL;
    const QString name = m_targetNames.value(p, p->displayName);
    const int index = IndexOfTarget(name);
    if (index < 0)
        return S_FALSE;
    m_targetRows.remove(name);
    m_targetNames.remove(p);
    m_selector->removeItem(index);
    // The separator that follows All Moderators goes with it, so a re-announced selector
    // starts with Public Chat again instead of a separator.
    if (index < m_selector->count() && IsSeparator(m_selector, index))
        m_selector->removeItem(index);
    return S_OK;
}

void ChatDockWidget::SlotInit(ParticipantListDockWidget*)
{
    if (!m_roster)
        return;
    m_roster->SlotParticipantEnter(kPublicChatGuid, kPublicChatGuid, eTerminalPseudo, m_publicChatName);
    m_roster->SlotParticipantEnter(kAllModeratorsGuid, kAllModeratorsGuid, eTerminalPseudo, m_allModeratorsName);
}

HRESULT ChatDockWidget::SetChatPermissions(bool allowPrivateChatToGuests, bool allowPublicChat)
{
    if (allowPrivateChatToGuests == m_allowPrivateChatToGuests && allowPublicChat == m_allowPublicChat)
        return E_FAIL;
    const bool rebuild = allowPrivateChatToGuests != m_allowPrivateChatToGuests;
    m_allowPrivateChatToGuests = allowPrivateChatToGuests;
    m_allowPublicChat = allowPublicChat;
    if (rebuild && m_roster)
        m_roster->ReannounceParticipants();
    if (m_selector)
        m_selector->setCurrentIndex(0);
    return S_OK;
}

void ChatDockWidget::SetPresentationGranted(const QString& callGuid, bool granted)
{
    if (m_allowPrivateChatToGuests)
        return;
    CParticipant* p = Find(callGuid);
    if (!p || p->local)
        return;
    m_roster->SetParticipantFlag(p, eFlagPresenter, granted);
    if (granted) {
        SlotParticipantEnter(p);
        return;
    }
    m_roster->SetParticipantFlag(p, eFlagRemoteSupport, false);
    SlotParticipantLeave(p);
}

HRESULT ChatDockWidget::SlotChatIndexChanged(int index)
{
    if (!m_selector)
        return E_FAIL;
    const QString name = index < 0 ? QString() : m_selector->itemData(index, kTargetKeyRole).toString();
    // An entry removed or added above the chosen one moves its index, not the choice: the
    // conversation shown stays as it is.
    if (name == m_currentTarget && !name.isEmpty())
        return S_FALSE;
    return SlotChatToChanged(name);
}

HRESULT ChatDockWidget::SlotChatToChanged(const QString& name)
{
    m_currentTarget = name;
    CParticipant* p = name.isEmpty() ? nullptr : FindName(name);
    if (p) {
        QString history = p->chatHistory;
        if (history.endsWith(kLineEnd))
            history.chop(kLineEnd.size());
        if (m_view) {
            m_view->setHtml(history);
            if (m_autoScroll)
                m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        }
        const int index = IndexOfTarget(name);
        if (index >= 0)
            m_selector->setItemIcon(index, m_blankIcon);
        SetAlert(false);
    }
    return UpdateInputState(name, p);
}

HRESULT ChatDockWidget::UpdateInputState(const QString& name, CParticipant* p)
{
    m_inputStateShown = true;
    m_inputStateName = name;
    const bool moderators = name == m_allModeratorsName;
    const bool isPublic = name == m_publicChatName;
    const bool isPrivate = !moderators && !isPublic && !name.isEmpty();
    const bool allowed = moderators || (p && (p->host || p->presenter || p->moderator))
        || (isPublic && m_allowPublicChat) || (isPrivate && m_allowPrivateChatToGuests);
    QString hint;
    if (!allowed)
        hint = tr("Chat Not Allowed");
    else if (isPublic)
        hint = tr("Enter Chat Here");
    else
        hint = tr("Private Chat to '%1'").arg(name);
    // The name is a participant's own text: shown as it is, never as markup.
    if (m_input) {
        m_input->setEnabled(allowed);
        m_input->setToolTip(PlainToolTip(hint));
    }
    if (m_label) {
        m_label->setTextFormat(Qt::PlainText);
        m_label->setText(hint);
    }
    if (!m_autoScroll && m_view)
        m_view->ensureCursorVisible();
    return allowed ? S_OK : S_FALSE;
}

HRESULT ChatDockWidget::SlotChatSelected()
{
    m_replyTarget.clear();
    if (!Pref::GetBool(kPrivMixKey, false) || m_currentTarget != m_publicChatName || !m_view)
        return S_FALSE;
    const QString selected = m_view->textCursor().selection().toPlainText().trimmed();
    CParticipant* p = selected.isEmpty() ? nullptr : FindName(selected);
    if (p && !p->local) {
        m_replyTarget = GuidText(p->callGuid);
        return UpdateInputState(p->displayName, p);
    }
    return UpdateInputState(m_publicChatName, p);
}

HRESULT ChatDockWidget::SlotScrollPressed(bool bPressed)
{
    m_autoScroll = bPressed;
    if (m_scrollButton)
        Pref::SaveBoundWidget(m_scrollButton);
    ApplyScrollMode();
    return S_OK;
}

HRESULT ChatDockWidget::SlotSliderAction(int)
{
    return S_FALSE;
}

HRESULT ChatDockWidget::SlotSliderMoved(int)
{
    return S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Sending

HRESULT ChatDockWidget::SlotEnterPressed()
{
    if (!m_input)
        return E_FAIL;
    const QString text = m_input->toPlainText().trimmed();
    if (text.isEmpty())
        return E_FAIL;
    CParticipant* target = nullptr;
    if (m_currentTarget == m_allModeratorsName)
        target = Find(kAllModeratorsGuid);
    else if (m_currentTarget != m_publicChatName)
        target = FindName(m_currentTarget);
    else if (Pref::GetBool(kPrivMixKey, false) && !m_replyTarget.isEmpty())
        target = Find(m_replyTarget);
    else
        target = Find(kPublicChatGuid);
    // Without a target the typed text stays in the input line for another try.
    if (!target)
        return E_FAIL;
    m_input->clear();
    if (SUCCEEDED(ExecuteLocalCommand(target, text)))
        return S_OK;
    // A line longer than one session packet holds goes as several lines, shown as sent.
    for (const QString& piece : SplitChatLine(text))
        SendChatTo(target, piece);
    return S_OK;
}

QStringList ChatDockWidget::SplitChatLine(const QString& text, int maxBytes)
{
    QStringList pieces;
    QString rest = text;
    while (rest.toUtf8().size() > maxBytes) {
        // The longest start of the rest that fits, never cutting a character in two.
        int end = 0;
        int bytes = 0;
        while (end < rest.size()) {
            const int width = rest.at(end).isHighSurrogate() && end + 1 < rest.size() ? 2 : 1;
            const int size = int(rest.mid(end, width).toUtf8().size());
            if (bytes + size > maxBytes)
                break;
            bytes += size;
            end += width;
        }
        // Cut after the last blank of the second half when there is one, so words stay whole.
        const int blank = rest.lastIndexOf(QLatin1Char(' '), end - 1);
        if (blank > end / 2)
            end = blank + 1;
        pieces.append(rest.left(end));
        rest = rest.mid(end);
    }
    if (!rest.isEmpty())
        pieces.append(rest);
    return pieces;
}

void ChatDockWidget::RunLocally(const QString& commandLine)
{
    if (!m_host)
        return;
    QString reply;
    if (m_host->ExecuteTextCommand(QString(), commandLine, &reply) == S_OK && !reply.isEmpty())
        m_host->SendChatReply(QString(), reply);
}

HRESULT ChatDockWidget::ExecuteLocalCommand(CParticipant* target, const QString& text)
{
    const bool emoticonsOn = text.compare(QLatin1String(".emoticons on"), Qt::CaseInsensitive) == 0;
    const bool emoticonsOff = text.compare(QLatin1String(".emoticons off"), Qt::CaseInsensitive) == 0;
    const bool debug = text.startsWith(QLatin1String("##dbg "), Qt::CaseInsensitive);
    const bool version = text.compare(QLatin1String("?version"), Qt::CaseInsensitive) == 0;
    if (!emoticonsOn && !emoticonsOff && !debug && !version)
        return E_FAIL;
    // Everybody else's local commands are swallowed without a trace.
    if (!IsModeratorMe() || !m_host || !target)
        return S_OK;
    const QString call = GuidText(target->callGuid);
    const bool isPublic = IsGroup(target, kPublicChatGuid);
    const bool isModerators = IsGroup(target, kAllModeratorsGuid);
    if (emoticonsOn || emoticonsOff) {
        SetEmoticons(emoticonsOn);
        m_host->SendChat(QString(), text);
    } else if (debug) {
        if (target->local)
            RunLocally(text.mid(6).trimmed());
        else if (isPublic)
            m_host->SendChat(QString(), text);
        else if (isModerators)
            m_host->SendChatToModerators(text);
        else
            m_host->SendChat(call, text);
    } else {
        const QString remote = QStringLiteral("##dbg version");
        if (target->local) {
            RunLocally(QStringLiteral("version"));
        } else if (isPublic) {
            RunLocally(QStringLiteral("version"));
            m_host->SendChatToAll(remote);
        } else if (isModerators) {
            m_host->SendChatToModerators(remote);
        } else {
            m_host->SendChat(call, remote);
        }
    }
    return S_OK;
}

HRESULT ChatDockWidget::SendChatTo(CParticipant* target, const QString& text)
{
    if (!target || text.isEmpty() || !m_roster)
        return E_FAIL;
    CParticipant* me = m_roster->OwnParticipant();
    CParticipant* publicChat = Find(kPublicChatGuid);
    QString viewLine;
    QString ownLine;
    if (target->local) {
        FormatLine(ownLine, me, text, ChatLineKind::Private, false);
        AppendToHistory(publicChat, ownLine);
    } else if (IsGroup(target, kPublicChatGuid)) {
        FormatLine(ownLine, me, text, ChatLineKind::Public, false);
        AppendToHistory(publicChat, ownLine);
        if (m_host)
            m_host->SendChat(QString(), text);
    } else {
        const bool privMix = Pref::GetBool(kPrivMixKey, false);
        if (privMix) {
            QString mixed;
            FormatLine(mixed, target, text, ChatLineKind::PrivateTo, false);
            AppendToHistory(publicChat, mixed);
            if (m_currentTarget == m_publicChatName)
                viewLine = mixed;
        }
        FormatLine(ownLine, me, text, ChatLineKind::Private, false);
        AppendToHistory(target, ownLine);
        if (IsGroup(target, kAllModeratorsGuid)) {
            int count = 0;
            m_roster->GetCount(&count);
            for (int row = 0; row < count; ++row) {
                CParticipant* p = nullptr;
                if (FAILED(m_roster->GetParticipant(row, &p)) || !p || !p->moderator || p->local)
                    continue;
                if (m_host)
                    m_host->SendChat(GuidText(p->callGuid), text);
                AppendToHistory(p, ownLine);
            }
        } else if (m_host) {
            m_host->SendChat(GuidText(target->callGuid), text);
        }
    }
    AppendToView(viewLine.isEmpty() ? ownLine : viewLine);
    return E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Receiving

void ChatDockWidget::ReceiveMessage(const QString& callGuid, const QString& rawText, bool bPrivate, bool raw)
{
    if (!m_roster)
        return;
    CParticipant* sender = Find(callGuid);
    if (!sender) {
        CParticipantInfo info;
        info.name = tr("Early Chat");
        info.terminalType = eTerminalUnknown;
        info.clientGuid = QUuid::fromString(kEarlyChatClientGuid);
        info.callGuid = QUuid::fromString(NormalizeGuidText(callGuid));
        if (FAILED(m_roster->AddDataParticipant(false, info, &sender)) || !sender)
            return;
    }
    const QString text = rawText.trimmed();
    CParticipant* publicChat = Find(kPublicChatGuid);
    if (sender->recorder || sender->player) {
        // A terminal's lines go out without name, template or pictures, but they are still
        // somebody else's text and are escaped like everyone's before they reach the view.
        const QString line = text.toHtmlEscaped();
        AppendToHistory(publicChat, line);
        if (m_currentTarget == m_publicChatName)
            AppendToView(line);
        return;
    }
    const bool privMix = Pref::GetBool(kPrivMixKey, false);
    const bool pubMix = Pref::GetBool(kPubMixKey, false);
    const bool ownCopy = bPrivate || pubMix;
    QString lineA;
    QString lineD;
    if (ownCopy) {
        FormatLine(lineA, sender, text, bPrivate ? ChatLineKind::Private : ChatLineKind::PublicCopy, raw);
        AppendToHistory(sender, lineA);
        if (sender->moderator)
            AppendToHistory(Find(kAllModeratorsGuid), lineA);
    }
    if (!bPrivate || privMix) {
        FormatLine(lineD, sender, text, bPrivate ? ChatLineKind::Private : ChatLineKind::Public, raw);
        AppendToHistory(publicChat, lineD);
    }
    // A line from a group entry itself (a system notice from Public Chat) is shown by the
    // group's own rule rather than as a conversation with that entry.
    const bool fromGroup = IsGroup(sender, kPublicChatGuid) || IsGroup(sender, kAllModeratorsGuid);
    if (!fromGroup && m_currentTarget == sender->displayName) {
        if (ownCopy)
            AppendToView(lineA);
        else
            MarkUnread(m_publicChatName);
    } else if (m_currentTarget == m_publicChatName) {
        if (bPrivate && !privMix)
            MarkUnread(sender->displayName);
        else
            AppendToView(lineD);
    } else if (m_currentTarget == m_allModeratorsName) {
        if (ownCopy && sender->moderator)
            AppendToView(lineA);
        else
            MarkUnread(m_publicChatName);
    }
}

void ChatDockWidget::DisplayMessage(const QString& callGuid, const QString& text)
{
    if (!Find(callGuid))
        return;
    ReceiveMessage(callGuid, QStringLiteral("<font color=red>[%1]</font>").arg(text), false, true);
}

void ChatDockWidget::SetEmoticons(bool on)
{
    m_formatter.SetEmoticons(on);
    DisplayMessage(kPublicChatGuid, tr("emoticons %1").arg(on ? tr("enabled") : tr("disabled")));
}

void ChatDockWidget::AddOwnMessage(CParticipant* participant, const QString& line)
{
    if (participant)
        AppendToHistory(participant, line);
    if (m_currentTarget == m_publicChatName)
        AppendToView(line);
}

void ChatDockWidget::Clear()
{
    if (m_view)
        m_view->clear();
}

void ChatDockWidget::resizeEvent(QResizeEvent* event)
{
    ZbDockWidget::resizeEvent(event);
    if (m_input) {
        const int fifth = event->size().height() / 5;
        m_input->setFixedHeight(fifth >= 40 ? fifth : 30);
    }
    event->accept();
}
