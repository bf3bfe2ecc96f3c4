// The whiteboard window's side of the session: the call state and the presenter's role, the
// hello, the sharing action, and every send operation with its gates (connected, presenting,
// paused), the publication of whole slides and the pause buffers.

#include "whiteboard/window/sharedwhiteboard.h"

#include "whiteboard/model/document.h"
#include "whiteboard/tools/documenttoolbar.h"
#include "whiteboard/model/graphicsscene.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/model/undostack.h"
#include "whiteboard/tools/wbicons.h"
#include "whiteboard/stream/wbtransports.h"
#include "whiteboard/window/wbwindowform.h"
#include "whiteboard/stream/whiteboardnetworkcallback.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include "foundation/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QToolBar>
#include <QUndoGroup>
#include <QUndoView>

namespace ZB {

namespace {

// The undo index announced by the latest command sent or buffered, for the whole program.
int g_lastSentUndoIndex = -1;

} // namespace

// The value is -1 until something records an index. sendCommand and sendUndoIndex write it, and
// undoItemChanged compares against it so as not to announce a push twice.
int SharedWhiteBoard::lastSentUndoIndex()
{
    return g_lastSentUndoIndex;
}

// Creates the session transport before the null check, so without a main window m_networking still
// exists but neither receives nor hands over any packets through signals. String-based connects
// are resolved at run time: a changed signature on either side still compiles and then simply
// fails to connect.
void SharedWhiteBoard::connectToSession(QObject *mainWindow)
{
    m_networking = new WbNetworking(this, m_networkCallback);
    if (!mainWindow)
        return;
    // By signature, so the window does not depend on the main window's class.
    connect(mainWindow, SIGNAL(SignalWhiteboardCallState(bool, bool, bool, bool)), this,
            SLOT(SlotWhiteboardCallState(bool, bool, bool, bool)));
    connect(mainWindow, SIGNAL(SignalWhiteboardRequestPresenterResponse(bool)), this,
            SLOT(SlotWhiteboardRequestPresenterResponse(bool)));
    connect(mainWindow, SIGNAL(SignalWhiteboardPacketReceived(QByteArray)), this,
            SLOT(SlotWhiteboardPacketReceived(QByteArray)));
    connect(this, SIGNAL(SignalWhiteboardRequestPresenter(bool)), mainWindow,
            SLOT(SlotWhiteboardRequestPresenter(bool)));
    // Outgoing packets leave the transport as a signal; the main window does the actual
    // transmission.
    connect(m_networking, SIGNAL(SignalWhiteboardPacketSend(QByteArray, bool)), mainWindow,
            SLOT(SlotWhiteboardPacketSend(QByteArray, bool)));
}

// Only passes the report to the transport. The window's own flags change in callStateChanged, so
// nothing here may rely on them being up to date.
void SharedWhiteBoard::SlotWhiteboardCallState(bool bIsConnected, bool bAmIModerator,
                                               bool bHasAPresenter, bool bIsPresenter)
{
    if (m_networking)
        m_networking->setCallState(bIsConnected, bAmIModerator, bHasAPresenter, bIsPresenter);
}

void SharedWhiteBoard::SlotWhiteboardRequestPresenterResponse(bool bGranted)
{
    // The grant is acted on through the call-state report that follows it.
    Q_UNUSED(bGranted);
}

void SharedWhiteBoard::SlotWhiteboardPacketReceived(QByteArray buf)
{
    if (m_networking)
        m_networking->PacketReceived(buf);
}

void SharedWhiteBoard::SlotWhiteboardPacketReceivedFrom(QByteArray buf, bool senderMayPresent)
{
    if (m_networking)
        m_networking->PacketReceived(buf, senderMayPresent);
}

// The session transport wins while it is connected. Otherwise the peer-to-peer one is returned
// even if it has no connection, so a non-null result does not mean that anything can be sent;
// callers check activeConnected for that.
WbNetworkImpl *SharedWhiteBoard::activeTransport() const
{
    if (m_networking && m_networking->IsConnected())
        return m_networking;
    return m_peerToPeer;
}

bool SharedWhiteBoard::activeConnected() const
{
    WbNetworkImpl *transport = activeTransport();
    return transport && transport->IsConnected();
}

// Keeps the untranslated source texts, so that retranslateSharingAction can run them through tr
// again at a later time. Callers therefore mark the texts with QT_TR_NOOP instead of translating
// them. An empty icon name leaves the current icon in place.
void SharedWhiteBoard::setSharingAction(const QString &icon, const char *toolTip, const char *text)
{
    if (!icon.isEmpty())
        m_ui->actionResume_Session->setIcon(wbIcon(icon));
    m_sharingToolTip = toolTip;
    m_sharingText = text;
    retranslateSharingAction();
}

void SharedWhiteBoard::retranslateSharingAction()
{
    m_ui->actionResume_Session->setToolTip(tr(m_sharingToolTip));
    m_ui->actionResume_Session->setText(tr(m_sharingText));
}

void SharedWhiteBoard::repaintCurrentSlide()
{
    if (GraphicsScene *scene = currentScene())
        scene->update();
}

// Takes over the complete call state and brings the window in line with it. The same state may be
// reported repeatedly, so the one-time steps (the hello, the first publication) depend on the
// change from the previous flags and not on the new flags alone.
void SharedWhiteBoard::callStateChanged(WbCallState state)
{
    // The old flags must be read before the assignments below; afterwards a transition could no
    // longer be told from a repeated report.
    const bool wasConnected = m_connected;
    const bool wasPresenter = m_presenter;
    m_connected = state.connected;
    m_moderator = state.moderator;
    m_presenter = state.presenter;
    m_hasPresenter = state.hasPresenter;
    if (m_networking)
        m_networking->ResetIncoming();

    if (m_connected) {
        // Sent only on the change to connected. A second report with connected still true, for
        // example because the presenter changed, does not repeat the hello.
        if (!wasConnected)
            activeTransport()->SendHello(m_clientInfo);
        if (m_hasPresenter) {
            setWindowVisible(true);
            if (!m_presenter) {
                // A viewer announces its pointer settings first, then moves its own pointer to
                // (-50, -50) and sends one pointer message naming its current slide, with the flag
                // false and an empty map.
                sendPointerSettings();
                if (Document *document = currentDocument()) {
                    document->movePointer(QPointF(-50, -50));
                    document->update();
                    sendPointer(quint16(document->workbookId()), quint16(document->slideId()),
                                quint8(m_pointerId), false, QVariantMap());
                }
            } else if (!wasPresenter) {
                // The order matters. With the pause flag still set, publishSlide would write into
                // a pause buffer instead of the transport, and with workbooks or slides still
                // marked as published it would skip their information and commands.
                m_presentationPaused = false;
                m_workbookBar->resetPublishedState();
                publishCurrentSlide();
                setSharingAction(QStringLiteral("pause.png"),
                                 QT_TR_NOOP("Pause Sharing Whiteboard"), QT_TR_NOOP("Pau&se Sharing Whiteboard"));
                m_ui->actionResume_Session->setEnabled(true);
            }
        } else {
            // Nobody presents any more, so the received workbooks go. The id is not looked at when
            // the first argument is false.
            showViewerWorkbook(false, -1);
            setSharingAction(QStringLiteral("play.png"), QT_TR_NOOP("Start Sharing Whiteboard"),
                             QT_TR_NOOP("&Start Sharing Whiteboard"));
            clearPointers(true);
            leavePointerMode();
        }
    } else {
        showNotConnected();
    }

    // Comes after the branches above because they set the action as well, and this text has to
    // replace theirs for a moderator who watches somebody else present.
    if (m_moderator && !m_presenter && m_hasPresenter)
        setSharingAction(QStringLiteral("take-presentation.png"), QT_TR_NOOP("Take Presentation"),
                         QT_TR_NOOP("Take Pre&sentation"));
    // The history is locked in one case only: connected, somebody presents, and it is not this
    // client. A presenter, or a client in a call without a presenter, keeps it enabled.
    m_undoView->setEnabled(!(m_connected && m_hasPresenter && !m_presenter));
    m_ui->actionResume_Session->setEnabled(m_moderator);
    if (m_presentationPaused)
        m_ui->actionResume_Session->setIcon(wbIcon(
            m_moderator ? QStringLiteral("play.png") : QStringLiteral("play_disabled.png")));
    m_ui->actionStop_Presenting->setEnabled(m_presenter);
    m_ui->actionPointerButton->setEnabled(m_presenter);
    repaintCurrentSlide();
}

// Undoes what belongs to a session: the received workbooks, the published marks, the pointers and
// the pointer mode. The published state has to be reset because publishSlide sends workbook and
// slide information only for what is not marked yet.
void SharedWhiteBoard::showNotConnected()
{
    removeSharedWorkbooks();
    m_workbookBar->resetPublishedState();
    setSharingAction(QStringLiteral("play_disabled.png"), QT_TR_NOOP("Not Connected"), QT_TR_NOOP("Not Connected"));
    m_ui->actionResume_Session->setEnabled(false);
    clearPointers(true);
    leavePointerMode();
}

void SharedWhiteBoard::checkHelloReply(const QVariantMap &map)
{
    const QVariant no(QStringLiteral("false"));
    // Accepts both a real boolean and the text "false", since the value may arrive as either. A
    // missing key gives an invalid variant and does not count as false, so a peer that leaves the
    // key out causes no message box.
    auto isFalse = [&](const char *key) {
        const QVariant value = map.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::Bool)
            return !value.toBool();
        return value.isValid() && value == no;
    };
    // A peer decides how often a hello comes: each report shows one box at a time.
    if (isFalse("rcv")) {
        OpenTitledNetworkBox(QStringLiteral("whiteboard-incompatible"), QMessageBox::Critical,
                             tr("Client Not Compatible"), tr("Please upgrade your client and reconnect"), nullptr);
        // Returning here keeps the second box away: a client that cannot receive is told only
        // that, even if "rcp" is false too.
        return;
    }
    if (isFalse("rcp"))
        OpenTitledNetworkBox(QStringLiteral("whiteboard-cannot-present"), QMessageBox::Critical,
                             tr("Cannot be presenter"), tr("Please upgrade your client and reconnect"), nullptr);
}

// Hiding removes the received workbooks whatever the id is. Showing needs an id of 0 or more; with
// a negative one nothing happens.
void SharedWhiteBoard::showViewerWorkbook(bool bVisible, int sharedWorkbookId)
{
    if (!bVisible)
        removeSharedWorkbooks();
    else if (sharedWorkbookId >= 0)
        newWorkbook(false, sharedWorkbookId, tr("Shared Whiteboard"), false);
}

void SharedWhiteBoard::showViewerWorkbook(bool bVisible)
{
    showViewerWorkbook(bVisible, -1);
}

// One action with three meanings, chosen by the role. A moderator with no presenter in the call
// asks for the role, a moderator watching another presenter is asked to confirm first, and in the
// remaining cases the pause is toggled. The first two fall through to the request at the end,
// while the toggle returns before it.
void SharedWhiteBoard::pausePresentation()
{
    if (!m_hasPresenter && m_moderator) {
        setSharingAction(QStringLiteral("pause.png"), QT_TR_NOOP("Pause Sharing Whiteboard"),
                         QT_TR_NOOP("Pau&se Sharing Whiteboard"));
    } else if (m_hasPresenter && !m_presenter && m_moderator) {
        const int answer = ShowMessageBox(
            QMessageBox::Question, tr("Take Presentation?"),
            tr("There is another user presenting.\nDo you want to present instead?"), this,
            QMessageBox::Yes | QMessageBox::No);
        // Declining leaves everything as it was: the action keeps its text and no request is
        // emitted.
        if (answer != QMessageBox::Yes) {
            repaintCurrentSlide();
            return;
        }
        setSharingAction(QStringLiteral("pause.png"), QT_TR_NOOP("Pause Sharing Whiteboard"),
                         QT_TR_NOOP("Pau&se Sharing Whiteboard"));
    } else {
        // The flag is flipped before anything is sent, because sendCurrentSlide and sendImage
        // refuse to work while it is set.
        m_presentationPaused = !m_presentationPaused;
        if (!m_presentationPaused) {
            GraphicsScene *scene = currentScene();
            if (scene) {
                // The buffered commands go out before the current slide is announced, so viewers
                // have the changes by the time they are told which slide to show. TakeData is
                // called only for a buffer that holds something.
                auto found = m_pauseBuffers.find(scene);
                if (found != m_pauseBuffers.end() && !found->second->IsEmpty())
                    activeTransport()->SendPacket(found->second->TakeData());
            }
            setSharingAction(QStringLiteral("pause.png"),
                             QT_TR_NOOP("Pause Sharing Whiteboard"),
                             QT_TR_NOOP("Pau&se Sharing Whiteboard"));
            // Publish is false here, so this only names the slide to show and does not send its
            // contents again.
            if (scene)
                sendCurrentSlide(scene->workbookId(), scene->slideId(), false, false);
            // Pictures added while paused were refused; the commands that use them are out now.
            for (const int workbookId : m_workbookBar->workbookIds())
                if (Workbook *workbook = findWorkbook(workbookId))
                    workbook->imageCache().sendUsedImages(this);
        } else {
            clearPointers(true);
            leavePointerMode();
            sendClearPointers(true);
            setSharingAction(QStringLiteral("play.png"),
                             QT_TR_NOOP("Resume Sharing Whiteboard"),
                             QT_TR_NOOP("Re&sume Sharing Whiteboard"));
        }
        repaintCurrentSlide();
        return;
    }
    m_ui->actionStop_Presenting->setEnabled(true);
    m_undoView->setEnabled(true);
    // Only a request. m_presenter and m_hasPresenter stay as they are until a call-state report
    // reaches callStateChanged, which then publishes the slide.
    Q_EMIT SignalWhiteboardRequestPresenter(true);
    repaintCurrentSlide();
}

// Gives the role back by request only; the flags and the sharing action change with the call-state
// report, not here.
void SharedWhiteBoard::stopPresentation()
{
    repaintCurrentSlide();
    Q_EMIT SignalWhiteboardRequestPresenter(false);
}

void SharedWhiteBoard::promoteToPresenter()
{
    Q_EMIT SignalWhiteboardRequestPresenter(true);
}

// Feeds a locally made state to the same callback object the transports are given. The callers
// below pass the current flags and replace only those they want to change.
void SharedWhiteBoard::applyCallState(bool connected, bool moderator, bool presenter,
                                      bool hasPresenter)
{
    WbCallState state;
    state.connected = connected;
    state.moderator = moderator;
    state.presenter = presenter;
    state.hasPresenter = hasPresenter;
    m_networkCallback->OnCallState(state);
}

// Claims the role locally: presenter and hasPresenter are set together, since a presenter implies
// that the session has one. Connection and moderator flags are kept.
void SharedWhiteBoard::takePresentation()
{
    applyCallState(m_connected, m_moderator, true, true);
}

void SharedWhiteBoard::makeMePresenter()
{
    applyCallState(m_connected, m_moderator, true, true);
}

void SharedWhiteBoard::makeMeModerator()
{
    applyCallState(m_connected, true, m_presenter, m_hasPresenter);
}

// Clears only the connected flag. The role flags are passed on unchanged, so code that reacts to
// this state must test the connection before the role.
void SharedWhiteBoard::loseConnection()
{
    applyCallState(false, m_moderator, m_presenter, m_hasPresenter);
}

void SharedWhiteBoard::listenForClients()
{
    m_peerToPeer->Listen(m_networkCallback);
}

void SharedWhiteBoard::connectToLocalHost()
{
    m_peerToPeer->ConnectToServer(m_networkCallback);
}

// Switches the entries and the menu title together, driven by m_connectMenuShown, which is flipped
// first and then describes the new state.
void SharedWhiteBoard::showHideConnectMenu()
{
    m_connectMenuShown = !m_connectMenuShown;
    for (QAction *action : m_ui->menuConnect->actions())
        action->setVisible(m_connectMenuShown);
    if (m_connectMenuShown)
        m_ui->menuBar->addAction(m_ui->menuConnect->menuAction());
    else
        m_ui->menuBar->removeAction(m_ui->menuConnect->menuAction());
}

// ---- Publication ----

WbSave2Array *SharedWhiteBoard::pauseBuffer(GraphicsScene *scene)
{
    // A null slide gives a null buffer. For any other slide the first call creates the buffer and
    // later calls return the same one, so the recorded order of commands is kept per slide.
    if (!scene)
        return nullptr;
    auto found = m_pauseBuffers.find(scene);
    if (found != m_pauseBuffers.end())
        return found->second.get();
    auto buffer = std::make_unique<WbSave2Array>(this);
    // The plain pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // map owns the buffer, and the lambda below uses the scene only as a key, which matters
    // because the scene is already being destroyed when it runs.
    WbSave2Array *raw = buffer.get();
    m_pauseBuffers.emplace(scene, std::move(buffer));
    // The buffer lives as long as its slide.
    connect(scene, &QObject::destroyed, this, [this, scene] { m_pauseBuffers.erase(scene); });
    return raw;
}

// Sends one command and, if the stack already holds it, the undo index after it. For undoIndex 4
// the recorded index becomes 5, and with 5 commands on the stack index 5 is sent as well; with
// only 4 on the stack the command goes out alone.
void SharedWhiteBoard::sendCommand(int workbookId, int slideId, int itemId, int undoIndex,
                                   const QVariantMap &map)
{
    // Slides of either kind: a process diagram is shared as a drawing is.
    GraphicsScene *document = findScene(workbookId, slideId);
    if (!document)
        return;
    // A received workbook is the presenter's; what a viewer does there stays local.
    if (WorkbookBar::isSharedWorkbookId(workbookId))
        return;
    // A pause takes precedence over the connection, so commands are collected even while the
    // transport is down. Without a pause and without a connection the command is dropped and the
    // recorded undo index stays untouched.
    WbNetworkImpl *target = nullptr;
    if (m_presentationPaused)
        target = pauseBuffer(document);
    else if (activeConnected())
        target = activeTransport();
    if (!target)
        return;
    g_lastSentUndoIndex = undoIndex + 1;
    target->SendCommand(workbookId, slideId, itemId, undoIndex, map);
    if (document->undoStack()->count() > undoIndex)
        target->SendUndoIndex(workbookId, slideId, undoIndex + 1, true);
}

// Presenter only. While paused the information goes into the slide's buffer, and for an unknown
// slide it is dropped, because there is no buffer to put it in.
void SharedWhiteBoard::sendInfo(int workbookId, int slideId, const QVariantMap &map)
{
    if (!m_presenter)
        return;
    GraphicsScene *document = findScene(workbookId, slideId);
    if (m_presentationPaused) {
        if (document)
            pauseBuffer(document)->SendInfo(workbookId, slideId, map);
        return;
    }
    if (!activeConnected())
        return;
    activeTransport()->SendInfo(workbookId, slideId, map);
    // The slide is marked only after a real transmission. The buffered path above returns earlier
    // and leaves the mark alone.
    if (document) {
        if (Workbook *workbook = findWorkbook(workbookId))
            workbook->setSlidePublished(slideId, true);
    }
}

// A pause does not hold this back: the removal goes directly to the transport, not to the slide's
// buffer.
void SharedWhiteBoard::sendRemoveSlide(int workbookId, int slideId)
{
    if (activeConnected() && m_presenter)
        activeTransport()->SendRemove(workbookId, slideId);
}

// Tells viewers which slide to show. With publish set the slide is offered to publishSlide first,
// which skips what is already marked, so the session knows the slide before it is named here.
// Nothing is sent while a slide is being duplicated or the presentation is paused.
void SharedWhiteBoard::sendCurrentSlide(int workbookId, int slideId, bool flag, bool publish)
{
    if (!activeConnected() || m_duplicatingSlide || m_presentationPaused || !m_presenter)
        return;
    if (publish) {
        Workbook *workbook = findWorkbook(workbookId);
        GraphicsScene *scene = findScene(workbookId, slideId);
        if (workbook && scene)
            publishSlide(workbook, scene);
    }
    activeTransport()->SendCurrentSlide(workbookId, slideId, flag);
}

// The result tells the caller whether the picture left. On false it must not be counted as sent,
// so that a later pass over the image cache, on resuming or in publishSlide, can offer it again.
bool SharedWhiteBoard::sendImage(int workbookId, int imageId, const QString &format,
                                 const QByteArray &bytes)
{
    if (m_presentationPaused || !m_presenter || !activeConnected())
        return false;
    // Not before the session knows the workbook: a viewer drops a picture of a workbook it has
    // not been told about, and the picture would stay marked as sent. Publishing the workbook
    // sends it.
    Workbook *workbook = findWorkbook(workbookId);
    if (!workbook || !workbook->published())
        return false;
    activeTransport()->SendImage(workbookId, imageId, format, bytes);
    return true;
}

void SharedWhiteBoard::sendImageReference(int workbookId, int slideId, int imageId, bool add)
{
    if (activeConnected() && m_presenter)
        activeTransport()->SendImageReference(workbookId, slideId, imageId, add);
}

// Sends whatever the session does not have yet, framed as one batch. For a second slide of a
// published workbook that is the slide information, its commands and the current-slide message,
// without the workbook information. A null scene means the workbook's current one, and a
// connection is needed even when the target is a pause buffer.
void SharedWhiteBoard::publishSlide(Workbook *workbook, GraphicsScene *scene)
{
    if (!workbook || !m_presenter)
        return;
    if (!scene)
        scene = workbook->currentScene();
    if (!scene || !activeConnected())
        return;
    // The cast gives both arms of the conditional the same pointer type. Everything below then
    // works alike for buffer and transport.
    WbNetworkImpl *target =
        m_presentationPaused ? static_cast<WbNetworkImpl *>(pauseBuffer(scene)) : activeTransport();
    const int w = workbook->workbookId();
    const int s = scene->slideId();
    target->SendBatch(w, s, true);
    if (!workbook->published()) {
        m_workbookBar->sendWorkbookInfo(workbook, target, workbook->fileName(), m_clientInfo,
                                        true);
        workbook->setPublished(true);
    }
    // The information about the slide precedes its commands, and the workbook's precedes both, so
    // a receiver knows the container before it gets the contents. The marks make each part go out
    // once until the published state is reset.
    if (!workbook->isSlidePublished(s)) {
        m_workbookBar->sendSlideInfo(workbook, target, scene, true);
        scene->writeCommands(target, w);
        workbook->setSlidePublished(s, true);
    }
    // While paused viewers stay on the slide they have; the resume in pausePresentation names the
    // current one.
    if (!m_presentationPaused)
        target->SendCurrentSlide(w, s, false);
    target->SendBatch(w, s, false);
    // Has to follow setPublished, because sendImage refuses pictures of a workbook that is not
    // marked as published. During a pause it refuses them all, and the resume makes up for it.
    workbook->imageCache().sendSlideImages(this, s);
}

void SharedWhiteBoard::publishCurrentSlide()
{
    if (!activeConnected())
        return;
    Workbook *workbook = m_workbookBar->currentWorkbook();
    if (workbook && workbook->currentScene())
        publishSlide(workbook, workbook->currentScene());
}

// Called with the drawing slide that is now shown. It first sets up the slide's pen, brush and
// tool, then publishes and announces the slide, and last adapts the window's controls to it.
// Nothing is done once the window is closing.
void SharedWhiteBoard::tabChanged(Workbook *workbook, Document *pDocument)
{
    if (!workbook || !pDocument || m_closing)
        return;
    // The slide draws with the palette's colours and shows its own tool on the tool bar.
    if (m_colorPicker) {
        QPen pen = pDocument->currentPen();
        pen.setColor(m_colorPicker->primaryColor());
        pDocument->setCurrentPen(pen);
        QBrush brush = pDocument->currentBrush();
        brush.setColor(m_colorPicker->secondaryColor());
        pDocument->setCurrentBrush(brush, pDocument->currentStyle());
    }
    if (m_documentToolBar)
        m_documentToolBar->setCurrentTool(Item::EItem(pDocument->currentTool()));
    const bool closing = m_workbookBar->isClosing();
    // An unpublished workbook is reason enough on its own, unless a document is being loaded. A
    // slide that is not published yet qualifies when publication is not suppressed and no workbook
    // is being closed.
    if (m_presenter
        && ((!workbook->published() && !m_loadingDocument)
            || (!workbook->isSlidePublished(pDocument->slideId()) && !m_suppressPublish
                && !closing)))
        publishSlide(workbook, pDocument);
    if (!m_loadingDocument && !m_suppressPublish && !closing)
        sendCurrentSlide(workbook->workbookId(), pDocument->slideId(), false, false);

    // QUndoGroup reports an index change when its active stack is switched. undoItemChanged
    // returns at once while this flag is set, so a mere change of tab is not announced as an undo
    // or redo.
    m_suppressPublish = true;
    m_undoGroup->setActiveStack(pDocument->undoStack());
    m_ui->actionSnapToGrid->setChecked(pDocument->snapToGrid());
    m_ui->actionShow_Grid->setChecked(pDocument->showGrid());
    const QString mode = pDocument->zoomText();
    // Fit modes are looked up by their text, other zooms by whole percent: a factor of 1.25 looks
    // for 125. A zoom that is not in the list gives -1 and leaves the combo box as it is.
    int entry = -1;
    if (isFitMode(mode))
        entry = m_scaleCombo->findData(mode);
    else
        entry = m_scaleCombo->findData(qRound(pDocument->zoomFactor() * 100));
    if (entry >= 0)
        m_scaleCombo->setCurrentIndex(entry);
    m_pasteOffset = QPointF(0, 0);

    // A viewer's workbook is for watching: the editing actions, tool bars, menus and history are
    // disabled together and come back with the next workbook of one's own.
    const bool editable = !workbook->viewerWorkbook();
    for (QAction *action : {m_ui->actionNew, m_ui->actionClose, m_ui->actionSave,
                            m_ui->actionSaveAs, m_ui->actionShow_History_Panel,
                            m_ui->actionSnapToGrid, m_ui->menuPresenting->menuAction()})
        action->setEnabled(editable);
    if (m_documentToolBar)
        m_documentToolBar->setEnabled(editable);
    // The casts give the braced list a single element type, which the range loop needs to deduce
    // it.
    for (QWidget *widget : {static_cast<QWidget *>(m_ui->shapeToolbar),
                            static_cast<QWidget *>(m_ui->editToolbar),
                            static_cast<QWidget *>(m_colorsToolbar),
                            static_cast<QWidget *>(m_propertiesToolbar),
                            static_cast<QWidget *>(m_ui->menuDocument),
                            static_cast<QWidget *>(m_ui->menuObjects),
                            static_cast<QWidget *>(m_undoView)})
        widget->setEnabled(editable);
    if (!editable)
        setHistoryVisibility(false);
    m_suppressPublish = false;
    if (m_presenter && m_pointerOn)
        pDocument->movePointer(QPointF(-50, -50));
}

void SharedWhiteBoard::diagramSlideShown(Workbook *workbook, GraphicsScene *scene)
{
    // What tabChanged does for a drawing slide, for a process diagram: the session sees the
    // slide the presenter sees.
    if (!workbook || !scene || m_closing)
        return;
    const bool closing = m_workbookBar->isClosing();
    // The same conditions as in tabChanged; the two have to be kept in step, or diagrams and
    // drawings would be shared under different rules.
    if (m_presenter
        && ((!workbook->published() && !m_loadingDocument)
            || (!workbook->isSlidePublished(scene->slideId()) && !m_suppressPublish && !closing)))
        publishSlide(workbook, scene);
    if (!m_loadingDocument && !m_suppressPublish && !closing)
        sendCurrentSlide(workbook->workbookId(), scene->slideId(), false, false);
    m_pasteOffset = QPointF(0, 0);
}

// Announces undo and redo but not pushes. After a push to index 5 the count and the recorded index
// are both 5, so nothing is sent. An undo to 4 differs from the count and is sent, and a redo back
// to 5 is sent too, because the recorded index is 4 by then.
void SharedWhiteBoard::undoItemChanged(int currentIndex)
{
    // Either kind of slide: a viewer's copy of a diagram follows its undo and redo too.
    GraphicsScene *document = currentScene();
    if (!document || m_suppressPublish || m_loadingDocument || m_workbookBar->isClosing())
        return;
    // A push announces its own index with its command.
    if (document->undoStack()->count() == currentIndex && currentIndex == g_lastSentUndoIndex)
        return;
    sendUndoIndex(document->workbookId(), document->slideId(), currentIndex, false);
}

void SharedWhiteBoard::sendUndoIndex(int workbookId, int slideId, int index, bool flag)
{
    if (m_presentationPaused && m_presenter) {
        if (GraphicsScene *document = findScene(workbookId, slideId))
            pauseBuffer(document)->SendUndoIndex(workbookId, slideId, index, flag);
    } else if (activeConnected() && m_presenter) {
        activeTransport()->SendUndoIndex(workbookId, slideId, index, flag);
    }
    // Recorded even if nothing was sent or buffered, so the comparison in undoItemChanged works
    // with the latest position in any case.
    g_lastSentUndoIndex = index;
}

// Open to viewers as well, since callStateChanged sends a viewer's pointer through it. It uses the
// session transport only, never the peer-to-peer one, and drops pointers during a pause, as a late
// position is of no use.
void SharedWhiteBoard::sendPointer(quint16 workbookId, quint16 slideId, quint8 pointerId,
                                   bool flag, const QVariantMap &map)
{
    if (m_networking && m_networking->IsConnected() && m_hasPresenter && !m_presentationPaused)
        m_networking->SendPointer(workbookId, slideId, pointerId, flag, map);
}

} // namespace ZB
