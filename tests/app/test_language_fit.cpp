// Every window the program can open without a service, shown at its own size on a real screen in
// each language of the menu: its texts (labels, buttons, group and tab titles, the choice of a
// list box, a date) stand whole, it fits a 1280x800 screen, and none of its scroll areas scrolls
// sideways. The menu bar and Preferences have tests of their own
// (test_language.cpp).

#include "mainwindow_fakes.h"

#include "app/apptranslations.h"
#include "app/dialoginfo.h"
#include "app/dialogtransfer.h"
#include "annotation/annotationtoolbar.h"
#include "annotation/textinput.h"
#include "annotation/whiteboard.h"
#include "capture/captureconfig.h"
#include "capture/sharechooser.h"
#include "foundation/dialogshortcut.h"
#include "foundation/logwindow.h"
#include "foundation/zbelided.h"
#include "net/proxylogindialog.h"
#include "session/chatdock.h"
#include "session/handraisedock.h"
#include "session/participantroster.h"
#include "sessions/guestjoin.h"
#include "sessions/hostwizard.h"
#include "sessions/plannedsessioneditor.h"
#include "sessions/recorddialog.h"
#include "sessions/recordingdocks.h"
#include "sessions/recordinginfo.h"
#include "tools/aboutdialog.h"
#include "tools/filemanager.h"
#include "tools/invitewizard.h"
#include "tools/supportdialog.h"
#include "tools/updaterdialog.h"
#include "voip/dialogvoiptuner.h"
#include "voip/incomingdialog.h"
#include "voip/knphone.h"
#include "whiteboard/tools/colorpicker.h"
#include "whiteboard/tools/colorpickerdropdown.h"
#include "whiteboard/tools/pointerdialog.h"
#include "whiteboard/tools/resetdialog.h"
#include "whiteboard/tools/resizecanvasdialog.h"
#include "whiteboard/tools/rotatedialog.h"
#include "whiteboard/tools/screencapturewidget.h"
#include "whiteboard/tools/textedit.h"
#include "whiteboard/tools/textminitoolbar.h"
#include "whiteboard/window/sharedwhiteboard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QWizard>

#include <functional>
#include <memory>

namespace fitcheck {

// The smallest screen the program is made for.
constexpr QSize kSmallScreen(1280, 800);

// Every cut is reported with this prefix, so a widget without an object name falls back to its
// class name, as in "QLabel: ...", rather than leaving the line anonymous.
QString NameOf(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// A text as drawn where "&" marks a mnemonic: the marks take no room.
QString WithoutMnemonics(QString text)
{
    // The doubled mark is parked as \x01 before single marks go, since removing "&" first would
    // lose the literal ampersand too. "&Save && Exit" becomes "&Save \x01 Exit", then "Save \x01
    // Exit", and ends as "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Keeps a reported text on one line and short: line breaks become spaces, and a text of 61
// characters or more is shown as its first 60 and an ellipsis. This shapes the message, while the
// measuring works on the full text.
QString Quoted(const QString& text)
{
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + oneLine.left(60) + (oneLine.size() > 60 ? QStringLiteral("…\"") : QStringLiteral("\""));
}

// What in `widget` (one control) shows less than its whole text, or an empty string.
QString CutIn(QWidget* widget)
{
    // The widget's own font metrics serve the button, tab and combo box branches below. The first
    // branch whose class matches decides the answer and returns, and an empty string means nothing
    // is cut.
    const QFontMetrics metrics = widget->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Labels that elide on purpose show their whole text as their tool tip.
        if (label->text().isEmpty() || qobject_cast<ZbElidedLabel*>(label))
            return QString();
        if (label->wordWrap()) {
            // A wrapped label can trade width for height, so the question is how tall its text
            // becomes at the width it now has. Its width hint would say nothing useful here.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                return QStringLiteral("label %1 wraps to %2 pixels high in %3").arg(Quoted(label->text())).arg(needed).arg(label->height());
            return QString();
        }
        // Its whole text (any lines, rich text and mnemonic as drawn) and margins.
        const QSize needed = label->minimumSizeHint();
        // A label of exactly the needed size passes; one pixel less in either direction is
        // reported.
        if (needed.width() > label->width() || needed.height() > label->height())
            return QStringLiteral("label %1 needs %2x%3 pixels, has %4x%5")
                .arg(Quoted(label->text()))
                .arg(needed.width())
                .arg(needed.height())
                .arg(label->width())
                .arg(label->height());
        return QString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text().isEmpty())
            return QString();
        // A tool button can carry a text, for instance from its action, while its style draws the
        // icon alone. That text never appears on the button, so its width must not count.
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return QString();
        int needed = button->sizeHint().width();
        if (qobject_cast<QPushButton*>(button)) {
            // The style asks for at least 80 pixels for any push button with a text; a button
            // set narrower still shows a short text whole.
            const QStyle* style = button->style();
            // The 4 pixels stand for the gap between icon and text; the tab and combo box branches
            // reckon their icons the same way.
            const int iconRoom = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            // The mnemonic marks are taken out first, or "&OK" would be measured one character too
            // wide. Margin and frame are counted on both sides, hence the factor 2.
            const int textNeed = metrics.horizontalAdvance(WithoutMnemonics(button->text())) + iconRoom
                + 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
                       + style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button));
            // Taking the smaller value can relax the style's demand but never raise it. With a
            // hint of 80, a text of 40, no icon, a margin of 6 and a frame of 2, the need is
            // min(80, 40 + 2 * 8) = 56, so a button 60 pixels wide passes.
            needed = std::min(needed, textNeed);
        }
        if (needed > button->width())
            return QStringLiteral("%1 %2 needs %3 pixels, has %4")
                .arg(QString::fromLatin1(button->metaObject()->className()), Quoted(button->text()))
                .arg(needed)
                .arg(button->width());
        return QString();
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        if (box->title().isEmpty())
            return QString();
        // QGroupBox keeps its own initStyleOption() protected, so the option is filled by hand.
        // What is set here has to match how the box draws itself, or the style computes a title
        // rectangle for some other box.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The check box stands before the title and pushes it along, so without this flag the
        // title of a checkable box would seem to end earlier than it does.
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        option.textAlignment = box->alignment();
        // The style places the whole title (in its own font) and tells where it ends.
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // Both sides are last pixels, as QRect::right() is left + width - 1. In a box 200 pixels
        // wide the limit is 199: a title from 9 with a width of 191 ends at 199 and fits, and one
        // of 192 ends at 200 and is reported.
        if (title.right() > box->rect().right())
            return QStringLiteral("group box %1 needs %2 pixels from %3, has %4")
                .arg(Quoted(box->title()))
                .arg(title.width())
                .arg(title.left())
                .arg(box->width());
        return QString();
    }
    if (auto* bar = qobject_cast<QTabBar*>(widget)) {
        // One bar can have several cut tabs, so they are collected and returned as a single string
        // instead of stopping at the first.
        QStringList cut;
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            // A hidden tab takes no room in the bar, and measuring it would report a cut nobody
            // can see.
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab = bar->tabRect(i);
            const int iconRoom = bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width() + 4;
            const int needed = metrics.horizontalAdvance(WithoutMnemonics(bar->tabText(i))) + space + iconRoom;
            // Two separate failures: the tab is narrower than its text, or it is wide enough but
            // lies partly beyond the bar, as happens when the tabs together are wider than the bar
            // and it has to scroll.
            if (tab.width() < needed || !bar->rect().contains(tab))
                cut << QStringLiteral("tab %1 needs %2 pixels, has %3 at %4 in %5")
                           .arg(Quoted(bar->tabText(i)))
                           .arg(needed)
                           .arg(tab.width())
                           .arg(tab.left())
                           .arg(bar->width());
        }
        // Joining an empty list gives an empty string, which callers read as no cut.
        return cut.join(QStringLiteral("; "));
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Boxes of names elide on purpose; others show their choices whole.
        if (qobject_cast<ZbNameComboBox*>(combo) || combo->isEditable() || combo->currentText().isEmpty())
            return QString();
        // As with the group box, the option is built by hand because initStyleOption() is
        // protected. The style uses it to tell how much of the box is left for the text once frame
        // and arrow are taken off.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // Just the current choice is measured, without stripping "&", since a combo box draws that
        // character as it is.
        const int needed = metrics.horizontalAdvance(combo->currentText())
            + (combo->itemIcon(combo->currentIndex()).isNull() ? 0 : combo->iconSize().width() + 4);
        if (needed > room.width())
            return QStringLiteral("combo box %1 needs %2 pixels, has %3")
                .arg(Quoted(combo->currentText()))
                .arg(needed)
                .arg(room.width());
        return QString();
    }
    if (auto* box = qobject_cast<QAbstractSpinBox*>(widget)) {
        // A date or number box: its longest value (the dates in the language's form) and its
        // buttons.
        const int needed = box->minimumSizeHint().width();
        if (needed > box->width())
            return QStringLiteral("%1 %2 needs %3 pixels, has %4")
                .arg(QString::fromLatin1(box->metaObject()->className()), Quoted(box->text()))
                .arg(needed)
                .arg(box->width());
        return QString();
    }
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
        // The bar being visible is itself the sign that the contents are too wide. isVisible() is
        // true only while the window is shown, so this check needs a window that is already open.
        // The -1 in the message marks an area without a contents widget.
        if (area->horizontalScrollBar()->isVisible())
            return QStringLiteral("scrolls sideways: its contents need %1 pixels, it shows %2")
                .arg(area->widget() ? area->widget()->minimumSizeHint().width() : -1)
                .arg(area->viewport()->width());
    }
    // Reached by widgets of other classes and by scroll areas that do not scroll sideways.
    // Containers come here too; their children are checked on their own by CutsIn.
    return QString();
}

// Every cut in the shown part of `window`, and the window against its screen.
QStringList CutsIn(QWidget* window)
{
    QStringList cuts;
    QRect room = window->screen()->availableGeometry();
    // boundedTo() takes the smaller value in each direction: 1920x1040 available becomes 1280x800,
    // while 1024x768 stays as it is. A large test screen thus cannot hide a window that is too
    // big.
    room.setSize(room.size().boundedTo(kSmallScreen));
    // The frame geometry includes the title bar and borders, which take up screen room as well.
    const QSize size = window->frameGeometry().size();
    if (size.width() > room.width() || size.height() > room.height())
        cuts << QStringLiteral("the window is %1x%2 pixels on a screen of %3x%4")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(room.width())
                    .arg(room.height());
    const QRect inside = window->rect();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // A window of its own inside (a dialog of the main window) has its own row.
        if (widget->window() != window || !widget->isVisibleTo(window))
            continue;
        QString cut = CutIn(widget);
        const bool hasText = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget);
        // A control that fits its own text may still be pushed over the window's edge. This second
        // look is skipped when a cut was already found, so a control gives at most one line.
        if (cut.isEmpty() && hasText) {
            // The position is mapped into the window's coordinates, the same ones `inside` uses.
            // In a window 400 pixels wide, a label at x 350 with a width of 60 ends at 409, past
            // the last pixel 399, and is reported.
            const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
            if (!inside.contains(place) && !widget->property("text").toString().isEmpty())
                cut = QStringLiteral("%1 stands partly outside the window at %2,%3 %4x%5")
                          .arg(Quoted(widget->property("text").toString()))
                          .arg(place.x())
                          .arg(place.y())
                          .arg(place.width())
                          .arg(place.height());
        }
        if (!cut.isEmpty())
            cuts << NameOf(widget) + QStringLiteral(": ") + cut;
    }
    return cuts;
}

// The cuts of each page of the window's tab widgets in turn, then of the window as it opened.
QStringList CutsOnEveryPage(QWidget* window)
{
    QStringList cuts;
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        // A tab widget nested in a page that is not in front is passed over, since turning its
        // pages would show nothing.
        if (!tabs->isVisibleTo(window))
            continue;
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // The page in front is left to the final CutsIn() call, where it is reported without a
            // page prefix. A disabled tab cannot be opened by a user, so it is not turned to.
            if (i == shown || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            // Layout changes are posted, not done at once. Delivering the pending requests now
            // lets the new page take its final geometry before it is measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (const QString& cut : CutsIn(window))
                cuts << QStringLiteral("[page %1] %2").arg(Quoted(tabs->tabText(i)), cut);
        }
        // The first page shown comes back, so that the next tab widget and the last check see the
        // window as it was opened. It also keeps repeated calls on the same window alike.
        tabs->setCurrentIndex(shown);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    if (auto* wizard = qobject_cast<QWizard*>(window)) {
        const int shown = wizard->currentId();
        for (int id : wizard->pageIds()) {
            if (id == shown)
                continue;
            wizard->setCurrentId(id);
            // The wizard may not have moved to the page asked for. Measuring then would report
            // some other page under this one's turn, so the page is skipped.
            if (wizard->currentId() != id)
                continue;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (const QString& cut : CutsIn(window))
                cuts << QStringLiteral("[page %1] %2").arg(Quoted(wizard->currentPage()->title()), cut);
        }
        // restart() returns the wizard to its start page and clears the pages it counts as
        // visited, undoing the jumps made above before the final check.
        wizard->restart();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    cuts << CutsIn(window);
    // Only lines equal to the letter merge, such as two unnamed buttons of one class with the same
    // text and sizes. A cut outside the pages can still appear once for each page, because the
    // page prefix differs.
    cuts.removeDuplicates();
    return cuts;
}

// A window of the table: opens it (made anew, or the main window's own) and says whether the
// test owns it.
struct Window
{
    const char* name;
    // Called once in each language, after the switch. It must leave the window shown and return
    // it; a null return ends the test.
    std::function<QWidget*(kn4&)> open;
    // True for a window the row makes with new, which the test deletes after measuring. It must be
    // false for one that the main window or `textEditor` keeps, or that window would be deleted
    // twice.
    bool owned;
};

// Shows `window` and hands it back.
QWidget* Shown(QWidget* window)
{
    // Showing only asks for the window; the test waits for it to be exposed before measuring.
    // Returning it lets most rows be a single expression.
    window->show();
    return window;
}

// The main window with `dock` as its one dock shown, as the View menu leaves it.
QWidget* WithDockAlone(kn4& w, QDockWidget* dock)
{
    // The other docks are hidden, not just covered, so the dock under test gets the room it would
    // have alone. The choice stays in force afterwards: nothing here brings the other docks back.
    for (QDockWidget* each : w.findChildren<QDockWidget*>())
        each->setVisible(each == dock);
    return Shown(&w);
}

} // namespace fitcheck

// Adds nothing to its base, which brings the main window; it gives these checks a suite name of
// their own to select or leave out in a test run.
class X11LanguageFit : public MainWindowOverLibrary
{
};

// Builds the table of windows once, then opens each row in each language and measures it. Rows run
// in table order on one main window, so what a row changes there is still in place for the rows
// after it.
TEST_F(X11LanguageFit, EveryWindowShowsItsTextsWholeInEachLanguage)
{
    using fitcheck::Shown;
    using fitcheck::WithDockAlone;
    using fitcheck::Window;
    // Declared ahead of the table because a row captures it by reference. It is still null while
    // the table is built; phone.get() is read when the row is opened, by which time the phone
    // exists.
    std::unique_ptr<knphone> phone; // made once the main window is, as the program makes it
    ZB::CaptureConfig sharing;
    QuietTunerHost tunerHost;
    // The whiteboard's text editor behind its formatting bar, made anew in each language.
    std::unique_ptr<ZB::TextEdit> textEditor;
    // Each call replaces the editor of the call before, so a bar obtained earlier must not be used
    // after it. Two rows call this in each language.
    const auto openTextEditor = [&]() -> ZB::TextMiniToolbar* {
        textEditor = std::make_unique<ZB::TextEdit>(nullptr, QString());
        textEditor->show();
        return textEditor->toolbar();
    };
    const Window windows[] = {
        {"main window", [](kn4& w) { return Shown(&w); }, false},
        {"main window in a session",
         [](kn4& w) -> QWidget* {
             // Puts the main window into its connected state. No row takes that back; the last
             // line of the test does.
             w.SlotConnectedCall(true);
             w.ShowConnectedInfo(false, QStringLiteral("123456789"));
             w.Form().dockChat->SlotInit(nullptr);
             return Shown(&w);
         },
         false},
        {"phone dock", [](kn4& w) { return WithDockAlone(w, w.Form().dockPhone); }, false},
        {"participants dock", [](kn4& w) { return WithDockAlone(w, w.Form().dockParticipants); }, false},
        {"chat dock", [](kn4& w) { return WithDockAlone(w, w.Form().dockChat); }, false},
        {"hands dock", [](kn4& w) { return WithDockAlone(w, w.Form().dockHandRaise); }, false},
        {"sessions dock", [](kn4& w) { return WithDockAlone(w, w.Form().dockSessions); }, false},
        {"recordings dock", [](kn4& w) { return WithDockAlone(w, w.Form().dockRecordings); }, false},
        {"videos dock", [](kn4& w) { return WithDockAlone(w, w.Form().dockVideos); }, false},
        {"About", [](kn4& w) { return Shown(w.PacketCaptureDialog()); }, false},
        {"Support", [](kn4& w) { return Shown(w.SupportDialog()); }, false},
        {"Join", [](kn4& w) { return Shown(w.JoinDialog()); }, false},
        {"Guest", [](kn4& w) { return Shown(w.GuestPrompt()); }, false},
        {"Host wizard",
         [](kn4& w) -> QWidget* {
             w.SlotActionHostSession();
             return w.HostWizard();
         },
         false},
        {"Invite wizard",
         [](kn4& w) -> QWidget* {
             w.SlotActionInvite();
             return w.InviteWizard();
         },
         false},
        {"Recorder",
         [](kn4& w) -> QWidget* {
             w.Recorder()->ShowAndActivate(&w);
             return w.Recorder();
         },
         false},
        {"Call Information", [](kn4& w) { return Shown(w.CallInfoDialog()); }, false},
        {"Incoming call",
         [](kn4& w) -> QWidget* {
             InComingDialog* dialog = w.GetIncomingCallDialog();
             dialog->ShowIncomingCall(1, true, QStringLiteral("Ada Lovelace"), QStringLiteral("5551234"),
                                      QStringLiteral("Grace Hopper"), QStringLiteral("default"));
             dialog->show();
             return dialog;
         },
         false},
        {"log window",
         [](kn4& w) -> QWidget* {
             w.SlotActionShowLogWindow();
             // The log window is looked for among the top-level windows first, then among the main
             // window's children. If it is in neither place the result is null and the row fails.
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (qobject_cast<LogWindow*>(top))
                     return top;
             return w.findChild<LogWindow*>();
         },
         false},
        {"annotation tool bar",
         [](kn4& w) -> QWidget* {
             w.SlotShowAnnotationToolBar();
             return w.AnnotationTools();
         },
         false},
        {"whiteboard", [](kn4& w) { return Shown(w.Whiteboard()); }, false},
        {"File Manager", [](kn4&) { return Shown(new DialogFiles(nullptr, nullptr)); }, true},
        {"audio tuning wizard",
         [&](kn4& w) { return Shown(new DialogVoipTuner(&w, phone.get(), &tunerHost)); },
         true},
        {"share chooser",
         [&](kn4&) { return Shown(new ZB::CAppChooser(nullptr, &sharing, QStringLiteral("Share"), nullptr)); },
         true},
        {"transfer", [](kn4&) { return Shown(new DialogTransfer(nullptr)); }, true},
        {"proxy login",
         [](kn4&) -> QWidget* {
             auto* dialog = new ProxyLoginDialog(nullptr);
             dialog->SetProxyName(QStringLiteral("proxy.example:3128"));
             return Shown(dialog);
         },
         true},
        {"shortcut", [](kn4&) { return Shown(new DialogShortcut(nullptr)); }, true},
        {"recording information", [](kn4&) { return Shown(new DialogRecordInfo(nullptr)); }, true},
        {"planned session",
         [](kn4&) -> QWidget* {
             // Static, because the dialog is handed its address and stays open after this function
             // returns. The same object serves all three languages.
             static CPlannedSession planned;
             return Shown(new Session(&planned, true, nullptr));
         },
         true},
        {"update offered",
         [](kn4&) -> QWidget* {
             auto* dialog = new updater(nullptr);
             dialog->SlotNewUpdate(false);
             return Shown(dialog);
         },
         true},
        {"update ready",
         [](kn4&) -> QWidget* {
             auto* dialog = new updater(nullptr);
             // Being ready to install comes after an offer, so this row goes through the state of
             // the row above first and then one step further.
             dialog->SlotNewUpdate(false);
             dialog->SlotReadyToInstall();
             return Shown(dialog);
         },
         true},
        {"whiteboard reset", [](kn4& w) { return Shown(new ZB::ResetDialog(nullptr, w.Whiteboard())); }, true},
        {"whiteboard pointers", [](kn4& w) { return Shown(new ZB::PointerDialog(nullptr, w.Whiteboard(), true)); }, true},
        {"whiteboard canvas size",
         [](kn4& w) { return Shown(new ZB::ResizeCanvasDialog(w.Whiteboard()->currentScene(), QSize(800, 600))); },
         true},
        {"whiteboard rotation",
         [](kn4& w) { return Shown(new ZB::RotateDialog(nullptr, w.Whiteboard()->currentScene(), 0, QPointF())); },
         true},
        {"whiteboard text", [](kn4&) { return Shown(new ZB::TextEdit(nullptr, QString())); }, true},
        {"whiteboard text formatting bar", [&](kn4&) -> QWidget* { return openTextEditor(); }, false},
        {"whiteboard highlighter colours",
         [&](kn4&) -> QWidget* {
             // Where the highlighter button drops its menu.
             ZB::TextMiniToolbar* bar = openTextEditor();
             QToolButton* button = bar->highlighterButton();
             // popup() expects screen coordinates. The point (0, height) is the button's lower
             // left corner, mapped from the button to the screen.
             bar->dropdown()->popup(button->mapToGlobal(QPoint(0, button->height())));
             return bar->dropdown();
         },
         false},
        // The whiteboard's own palette keeps the language it was made in: one made in each
        // language shows that language's texts.
        {"colour palette", [](kn4&) { return Shown(new ZB::ColorPicker(nullptr, nullptr)); }, true},
        {"whiteboard screen capture",
         [](kn4& w) -> QWidget* {
             w.Whiteboard()->captureScreen();
             return w.Whiteboard()->screenCaptureWidget();
         },
         false},
        {"annotation text input",
         [](kn4& w) -> QWidget* {
             // As a click of the text tool on the annotation overlay opens it.
             TextInput* input = w.AnnotationTools()->GetWhiteBoard()->Text();
             input->showTextEditor(QPoint(200, 200));
             return input;
         },
         false},
    };

    // Has to succeed before `window` is dereferenced on the next line, so a failure here ends the
    // test.
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    phone = std::make_unique<knphone>();
    telarix::test::InstalledTranslations translations;
    for (const char* language : {"pl", "pt", "en"}) {
        translations.Load(QString::fromLatin1(language));
        // Both steps come before any row of this language. Windows made by a row are then built in
        // it, while those the main window keeps from an earlier round have to take on the change.
        // English is last, so the main window ends in it.
        w.SwitchLanguage(QString::fromLatin1(language));
        for (const Window& row : windows) {
            SCOPED_TRACE(std::string(row.name) + " in " + language);
            QWidget* shown = row.open(w);
            ASSERT_NE(shown, nullptr);
            // Takes ownership before the next assertion, which may leave the function early; the
            // window is deleted then too. For rows that are not owned it holds null and deletes
            // nothing.
            std::unique_ptr<QWidget> owned(row.owned ? shown : nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            // Once its layout has settled; a window that stays cut is told with its numbers.
            QStringList cuts;
            (void)QTest::qWaitFor([&] { return (cuts = fitcheck::CutsOnEveryPage(shown)).isEmpty(); }, 10000);
            // `cuts` holds the result of the last try: empty as soon as one pass finds nothing,
            // otherwise what was still cut when the 10 seconds ran out. EXPECT rather than ASSERT
            // lets the remaining windows and languages be checked as well.
            EXPECT_TRUE(cuts.isEmpty()) << row.name << " in " << language << ":\n  "
                                        << qPrintable(cuts.join(QStringLiteral("\n  ")));
            // Windows that are not owned live on, so they are hidden here to keep them from
            // standing open over later rows. Their row shows them again in the next language.
            shown->hide();
        }
        // Hiding a formatting bar or its menu leaves the editor behind it open, so the editor is
        // closed here, before the next language is loaded.
        textEditor.reset();
    }
    // Translators are installed on the application, which outlives this test. Left in place, they
    // would go on changing the texts seen by later tests in the same process.
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
    // Ends the connected state that the session row began.
    w.SlotConnectedCall(false);
}
