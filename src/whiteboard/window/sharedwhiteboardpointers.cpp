// Shared pointers: the local pointer's identity and modes, the table of the other participants'
// pointers, the presenter's settings and the pointer messages with their gates.

#include "whiteboard/window/sharedwhiteboard.h"

#include "whiteboard/model/document.h"
#include "whiteboard/tools/documenttoolbar.h"
#include "whiteboard/stream/wbnetworkimpl.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include <QAction>
#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

namespace ZB {

namespace {

// Runs the shared pointers: the local pointer's mode, and m_pointers, the table of remote ones.
// Incoming positions enter the table through updateRemotePointer, and a connected presenter passes
// them on. Presenter settings travel as pointer messages too, with -1 for the ids and a map that
// names the setting. Switching on and off goes through pointerTriggered, which compares with
// m_pointerOn so that a repeated call touches little more than the panel.
const QPointF kOffSlide(-50, -50);

// "pr" can be fixed at true because both callers relay only when m_presenter is set.
QVariantMap relayMap(const WbPointerRecord &record)
{
    return {{QStringLiteral("p"), record.position},
            {QStringLiteral("pr"), true},
            {QStringLiteral("name"), record.name}};
}

// NaN counts as moved.
bool movedFrom(const QPointF &a, const QPointF &b)
{
    const double dx = std::fabs(a.x() - b.x()), dy = std::fabs(a.y() - b.y());
    // Written as a negated <= because a comparison with NaN is false: a NaN difference then gives
    // true, where a plain > would give false.
    return !(dx <= 1e-12) || !(dy <= 1e-12);
}

} // namespace

// A decimal number such as "42" becomes the pointer id; empty text, "12a" or a number too large
// for int gives a random id instead. The mask clears the sign bit, so a random id is not negative.
void SharedWhiteBoard::setUserInfo(const QString &name, const QString &idText)
{
    m_pointerName = name.isEmpty() ? tr("Guest", "the name of a participant who gave none") : name;
    bool ok = false;
    const int id = idText.toInt(&ok, 10);
    if (ok) {
        m_pointerId = id;
    } else {
        QRandomGenerator generator{quint32(QDateTime::currentMSecsSinceEpoch())};
        m_pointerId = int(generator.generate() & 0x7fffffff);
    }
}

QList<WbPointerRecord> SharedWhiteBoard::pointers() const
{
    return m_pointers.values();
}

// Mode 0 points with the hand cursor, the others show the tool's cursor, and 2 means off.
// m_pointerMode is stored even without a current document, when nothing else changes.
void SharedWhiteBoard::setPointerMode(int mode)
{
    m_pointerMode = mode;
    Document *document = currentDocument();
    if (!document)
        return;
    // The panel knows the two pointer states; "off" is the slide's alone.
    if ((mode == 0 || mode == 1) && mode != m_pointerDialog->pointerState())
        m_pointerDialog->setPointerState(mode);
    document->setPointerMode(mode);
    Workbook *workbook = m_workbookBar->currentWorkbook();
    if (!workbook)
        return;
    if (mode == 0)
        workbook->setCursor(pictureCursor(QStringLiteral("hand_point4.png"), 24, 0, 0));
    else
        setToolCursor(document->currentTool());
}

// The direct pointerTriggered call switches off even if unchecking the action does not lead there;
// should both reach it, the second stops at the m_pointerOn comparison.
void SharedWhiteBoard::leavePointerMode()
{
    setPointerMode(1);
    m_ui->actionPointerButton->setChecked(false);
    pointerTriggered(false);
}

void SharedWhiteBoard::slotPointerDialogTriggered()
{
    m_pointerDialog->show();
}

// The panel is brought up to date on each call, but the slide is changed and messages are sent
// only when the state changes. m_pointerOn follows even without a current document.
void SharedWhiteBoard::pointerTriggered(bool on)
{
    m_pointerDialog->setVisible(on);
    if (on) {
        m_pointerDialog->showPresenterControls(m_presenter);
        m_pointerDialog->readDefaultSettings();
        if (m_presenter && m_documentToolBar)
            m_documentToolBar->setCurrentTool(Item::ItemSelect);
    }
    if (on == m_pointerOn)
        return;
    m_pointerOn = on;
    Document *document = currentDocument();
    if (!document)
        return;
    if (on) {
        document->clearSelection();
        document->setPointerMode(m_pointerDialog->pointerState());
        setFontControlsVisible(false);
        m_lineWidthFrame->hide();
        m_sidesFrame->hide();
        m_fillStyleFrame->hide();
        if (m_presenter) {
            sendClearPointers(true);
            clearPointers(true);
        }
        document->setMyPointerPosition(kOffSlide);
        sendCurrentSlide(-2, -2, m_guestPointersAllowed, false);
        // Beyond the document's mode set above, this also stores m_pointerMode and shows the hand
        // cursor.
        if (m_pointerDialog->pointerState() == 0)
            setPointerMode(0);
    } else {
        document->setPointerMode(2);
        setToolCursor(document->currentTool());
        sendPointer(quint16(document->workbookId()), quint16(document->slideId()),
                    quint8(m_pointerId), false, {});
        sendCurrentSlide(-2, -2, false, false);
    }
}

// Switches the slide between modes 0 and 2 and leaves m_pointerMode, m_pointerOn and the panel
// alone.
void SharedWhiteBoard::teacherPointerTriggered(bool on)
{
    if (Document *document = currentDocument())
        document->setPointerMode(on ? 0 : 2);
}

void SharedWhiteBoard::slotAllowStudentPointers(bool allowed)
{
    sendCurrentSlide(-2, -2, allowed, true);
}

// A presenter announces the setting and keeps its own pointer mode. For a guest a change in either
// direction ends the local pointer mode, while a repeated value ends in a repaint.
void SharedWhiteBoard::setGuestPointersAllowed(bool allowed)
{
    if (m_presenter) {
        sendCurrentSlide(-2, -2, allowed, false);
        m_guestPointersAllowed = allowed;
        if (!allowed)
            clearPointers(true);
        update();
        return;
    }
    m_ui->actionPointerButton->setEnabled(allowed);
    if (allowed == m_guestPointersAllowed) {
        update();
        return;
    }
    m_guestPointersAllowed = allowed;
    m_pointerDialog->setVisible(allowed);
    leavePointerMode();
    if (!allowed)
        clearPointers(true);
    update();
}

void SharedWhiteBoard::clearPointers(bool all)
{
    // keys() returns a copy, so removing entries does not disturb the loop. With all false, the
    // pointers that came from a presenter stay.
    for (int key : m_pointers.keys()) {
        if (all || !m_pointers.value(key).fromPresenter)
            m_pointers.remove(key);
    }
    if (Document *document = currentDocument()) {
        document->setMyPointerPosition(kOffSlide);
        document->update();
    }
}

// Applies one pointer message to the table: a hidden pointer is removed, an unknown id added, a
// known one updated. Adding returns before the relay, so a new pointer is first passed on by its
// next update or by relayPointers.
void SharedWhiteBoard::updateRemotePointer(int workbookId, int slideId, int pointerId,
                                           const QPointF &position, const QString &name,
                                           bool shown, bool presenter)
{
    auto repaint = [this] {
        if (GraphicsScene *scene = currentScene())
            scene->update();
    };
    if (!shown) {
        m_pointers.remove(pointerId);
        repaint();
        return;
    }
    auto found = m_pointers.find(pointerId);
    if (found == m_pointers.end()) {
        WbPointerRecord record =
            WbPointerRecord::make(pointerId, position, name, workbookId, slideId);
        record.fromPresenter = presenter;
        m_pointers.insert(pointerId, record);
        repaint();
        return;
    }
    WbPointerRecord &record = found.value();
    record.position = position;
    record.name = name;
    if (m_pointerDialog->pointersVisibleToOthers() && (!record.sent || movedFrom(position, record.lastSentPosition))) {
        if (activeConnected() && m_presenter)
            activeTransport()->SendPointer(workbookId, slideId, pointerId, true,
                                           relayMap(record));
        record.sent = true;
        record.lastSentPosition = position;
    }
    repaint();
}

// Sends the whole table, moved or not, and marks the records as sent, so updateRemotePointer does
// not repeat an unchanged position. The loop takes references because marks on copies would be
// lost.
void SharedWhiteBoard::relayPointers()
{
    if (!activeConnected() || !m_presenter)
        return;
    for (WbPointerRecord &record : m_pointers) {
        activeTransport()->SendPointer(record.workbookId, record.slideId, record.id, true,
                                       relayMap(record));
        record.sent = true;
        record.lastSentPosition = record.position;
    }
}

void SharedWhiteBoard::setPointersLocked(bool locked)
{
    m_pointersLocked = locked;
    if (locked) {
        // With the panel set first, setPointerMode finds it already at 1 and leaves it alone.
        // Unlocking enables the panel again but does not bring back the earlier mode.
        m_pointerDialog->setPointerState(1);
        setPointerMode(1);
        m_pointerDialog->setWindowTitle(tr("Pointers Locked"));
    } else {
        m_pointerDialog->setWindowTitle(tr("Pointers Unlocked"));
    }
    m_pointerDialog->setEnabled(!locked);
}

void SharedWhiteBoard::setPointerNamesShown(bool shown)
{
    m_pointerNamesShown = shown;
    // The panel keeps the setting, passes it on (only a presenter's leaves) and repaints.
    m_pointerDialog->setPointerNamesShown(shown);
}

// The map carries the setting and the ids of -1 name no slide or pointer. The two methods below
// work alike, and without a connection or the presenter role nothing is sent.
void SharedWhiteBoard::sendPointersLocked(bool locked)
{
    if (activeConnected() && m_presenter)
        activeTransport()->SendPointer(-1, -1, -1, false, {{QStringLiteral("lp"), locked}});
}

void SharedWhiteBoard::sendPointerNamesShown(bool shown)
{
    if (activeConnected() && m_presenter)
        activeTransport()->SendPointer(-1, -1, -1, false, {{QStringLiteral("pn"), shown}});
}

void SharedWhiteBoard::sendClearPointers(bool all)
{
    if (activeConnected() && m_presenter)
        activeTransport()->SendPointer(-1, -1, -1, false, {{QStringLiteral("cp"), all}});
}

// There is no presenter check here, as the role itself goes along under "pr". The casts turn -1
// into 65535 for the 16-bit ids and into 255 for the 8-bit one.
void SharedWhiteBoard::sendPointerSettings()
{
    sendPointer(quint16(-1), quint16(-1), quint8(-1), false,
                {{QStringLiteral("gpp"), true}, {QStringLiteral("pr"), m_presenter}});
}

} // namespace ZB
