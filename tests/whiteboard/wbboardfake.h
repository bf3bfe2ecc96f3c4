/*
 * FakeBoard joins two interfaces in one object: FakeWindow's answers for slides, and the board
 * calls made by the message layer and the workbook bar. Calls that look up, add, remove, move or
 * rename slides and workbooks go to a real WorkbookBar, so their effect shows in the bar's own
 * state. Notifications and outgoing messages become lines in log, while requests handled by the
 * FakeWindow base go to its separate calls list. Return values that a test may want to steer, such
 * as imagesTaken and saveSucceeds, are plain public fields.
 */
#pragma once

// A whiteboard window for the message layer and the workbooks: it keeps a real workbook bar for
// its lookups and records every other call as a line of text.

#include "wbfakes.h"

#include "whiteboard/model/document.h"
#include "whiteboard/model/graphicsview.h"
#include "whiteboard/stream/wbboard.h"
#include "whiteboard/stream/workbook.h"
#include "whiteboard/stream/workbookbar.h"

#include <QUndoGroup>

#include <memory>

namespace wbtest {

class FakeBoard : public FakeWindow, public ZB::IWbBoard
{
public:
    // The bar receives this object while the members declared after bar, log among them, are not
    // yet constructed, so the bar's constructor must not call back into a method that logs.
    FakeBoard() : bar(std::make_unique<ZB::WorkbookBar>(this)) {}
    // Resetting the bar here, and not during member destruction, lets its teardown still reach
    // FakeBoard's overrides and log. Since log is declared after bar, it would otherwise be
    // destroyed first.
    ~FakeBoard() override { bar.reset(); }

    ZB::IWhiteboardWindow *slideServices() override { return this; }
    ZB::Workbook *findWorkbook(int id) override { return bar->findWorkbook(id); }
    ZB::Document *findDocument(int wb, int slide) override { return bar->findDocument(wb, slide); }
    ZB::GraphicsScene *findScene(int wb, int slide) override { return bar->findScene(wb, slide); }
    QUndoGroup *undoGroup() override { return &group; }
    bool isPresenting() const override { return presenting; }

    void callStateChanged(ZB::WbCallState s) override
    {
        log << QStringLiteral("callState %1%2%3%4").arg(s.connected).arg(s.moderator).arg(s.presenter).arg(s.hasPresenter);
    }
    void checkHelloReply(const QVariantMap &) override { log << "hello"; }
    void setCurrentDocument(int wb, int slide) override
    {
        // The line is logged before the bar switches, so "show" stands ahead of any line the
        // switch itself causes, such as "tabChanged".
        log << QStringLiteral("show %1 %2").arg(wb).arg(slide);
        bar->setCurrentDocument(wb, slide);
    }
    void setGuestPointersAllowed(bool on) override { log << QStringLiteral("guestPointers %1").arg(on); }
    void setHistoryVisibility(bool on) override { log << QStringLiteral("history %1").arg(on); }
    void removeSlide(int wb, int slide) override { bar->removeSlide(wb, slide); }
    void removeWorkbook(int wb) override { bar->deleteWorkbook(bar->findWorkbook(wb)); }
    void removeSharedWorkbooks() override { bar->removeSharedWorkbooks(); }
    int newWorkbook(bool, int wb, const QString &name, bool enable) override
    {
        // The slide is created under the id the bar returns, not under the wb passed in, so the
        // two still match if the bar picks another number.
        const int id = bar->newWorkbook(name, wb, enable);
        bar->createSlide(id, -1, 0);
        return id;
    }
    void showViewerWorkbook(bool visible, int wb) override
    {
        // Only showing with an id of 0 or more creates a workbook; hiding does nothing. Unlike
        // newWorkbook, no first slide is added here.
        if (visible && wb >= 0)
            bar->newWorkbook(QStringLiteral("Shared Whiteboard"), wb, false);
    }
    ZB::GraphicsScene *newSlide(bool, int wb, int slide, int kind) override
    {
        return bar->createSlide(wb, slide, kind);
    }
    void setWorkbookInfo(const QVariantMap &map) override { workbookInfo = map; }
    void sendPointerSettings() override { log << "sendPointerSettings"; }
    void setSuppressPublish(bool on) override { log << QStringLiteral("suppress %1").arg(on); }
    QPointF pasteOffset() const override { return paste; }

    void updateRemotePointer(int wb, int slide, int id, const QPointF &p, const QString &name,
                             bool shown, bool presenter) override
    {
        log << QStringLiteral("remotePointer %1 %2 %3 (%4,%5) %6 %7 %8")
                   .arg(wb).arg(slide).arg(id).arg(p.x()).arg(p.y()).arg(name).arg(shown).arg(presenter);
    }
    void sendCurrentSlide(int wb, int slide, bool flag, bool first) override
    {
        log << QStringLiteral("sendCurrentSlide %1 %2 %3 %4").arg(wb).arg(slide).arg(flag).arg(first);
    }
    void sendPointerNamesShown(bool on) override { log << QStringLiteral("sendNames %1").arg(on); }
    void sendPointersLocked(bool on) override { log << QStringLiteral("sendLocked %1").arg(on); }
    void setPointersLocked(bool on) override { log << QStringLiteral("locked %1").arg(on); }
    void setPointerNamesShown(bool on) override { log << QStringLiteral("names %1").arg(on); }
    bool isPointerOn() const override { return pointerOn; }

    bool sendImage(int wb, int id, const QString &format, const QByteArray &bytes) override
    {
        // The line holds the byte count, not the bytes: a 120-byte PNG ends it with "120". Clear
        // imagesTaken beforehand to make the caller see a refusal.
        log << QStringLiteral("sendImage %1 %2 %3 %4").arg(wb).arg(id).arg(format).arg(bytes.size());
        return imagesTaken;
    }
    void sendImageReference(int wb, int slide, int id, bool add) override
    {
        log << QStringLiteral("sendImageReference %1 %2 %3 %4").arg(wb).arg(slide).arg(id).arg(add);
    }

    // Counted and not logged, so the number of name refreshes doesn't disturb tests that compare
    // the whole log.
    void setWorkbookName() override { ++nameRefreshes; }
    // Both pointers are dereferenced and must not be null, unlike in publishSlide, which writes -1
    // for a null one.
    void tabChanged(ZB::Workbook *workbook, ZB::Document *document) override
    {
        log << QStringLiteral("tabChanged %1 %2").arg(workbook->workbookId()).arg(document->slideId());
    }
    void duplicateSlide(int wb, int slide) override { log << QStringLiteral("duplicate %1 %2").arg(wb).arg(slide); }
    void sendRemoveSlide(int wb, int slide) override { log << QStringLiteral("sendRemove %1 %2").arg(wb).arg(slide); }
    void setWorkbookActionsEnabled(bool on) override { log << QStringLiteral("actions %1").arg(on); }
    // Reports failure unless the test sets saveSucceeds first; nothing is written to disk either
    // way.
    bool saveDocument(int wb) override
    {
        log << QStringLiteral("save %1").arg(wb);
        return saveSucceeds;
    }
    void publishSlide(ZB::Workbook *workbook, ZB::GraphicsScene *scene) override
    {
        log << QStringLiteral("publish %1 %2").arg(workbook ? workbook->workbookId() : -1).arg(scene ? scene->slideId() : -1);
    }

    // The slide tabs move and are renamed through the bar, as the window does.
    void moveSlideTab(int wb, int slide, int position) override
    {
        // An unknown workbook id is ignored. This override replaces FakeWindow's, so no "move"
        // line reaches calls; the new tab order has to be read from the bar.
        if (ZB::Workbook *workbook = bar->findWorkbook(wb))
            workbook->moveSlideTab(workbook->findView(slide), position);
    }
    void renameSlide(int wb, int slide, const QString &name) override
    {
        bar->setSlideName(wb, slide, name, true);
    }

    // The lines whose text starts with the prefix.
    QStringList logged(const QString &prefix) const
    {
        // This is a plain text prefix: "show 1" also finds "show 12 0". End the prefix with a
        // space, as in "show 1 ", to match one workbook id.
        QStringList out;
        for (const QString &line : log)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

    // Declared before bar so that undoGroup() already returns a constructed group while the bar is
    // being built.
    QUndoGroup group;
    std::unique_ptr<ZB::WorkbookBar> bar;
    bool presenting = false;
    bool pointerOn = false;
    bool imagesTaken = true;
    bool saveSucceeds = false;
    QPointF paste{10, 10};
    QVariantMap workbookInfo;
    QStringList log;
    int nameRefreshes = 0;
};

} // namespace wbtest
