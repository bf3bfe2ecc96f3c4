// A language chosen in the menu during a session: the conversation stays in the chat view, the
// languages the menu offers bring Qt's own texts (the standard buttons) from the system's Qt
// translations (Debian's qt6-translations-l10n, installed by scripts/setup.sh), and the program's
// own texts from the translations the build made beside the program.

#include "mainwindow_fakes.h"

#include "app/apptranslations.h"
#include "app/dialoginfo.h"
#include "app/zbsystemtray.h"
#include "annotation/annotationtoolbar.h"
#include "annotation/textinput.h"
#include "annotation/whiteboard.h"
#include "foundation/menubarfit.h"
#include "session/chatdock.h"
#include "session/participantroster.h"
#include "foundation/utils.h"
#include "foundation/zbtextbrowser.h"
#include "sessions/hostwizard.h"
#include "sessions/plannedsessiondock.h"
#include "setup/setup.h"
#include "tools/filemanager.h"
#include "tools/invitewizard.h"
#include "whiteboard/diagram/bpmntoolbar.h"
#include "whiteboard/tools/colorpicker.h"
#include "whiteboard/tools/colorpickerdropdown.h"
#include "whiteboard/tools/documenttoolbar.h"
#include "whiteboard/tools/screencapturewidget.h"
#include "whiteboard/tools/textedit.h"
#include "whiteboard/tools/textminitoolbar.h"
#include "whiteboard/tools/toolbarbutton.h"
#include "whiteboard/window/sharedwhiteboard.h"
#include "whiteboard/window/wbwindowform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <QTabWidget>
#include <QTableView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeySequence>
#include <QMenuBar>
#include <QMenu>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTranslator>

namespace {

using telarix::test::BuiltTranslations;

// A text the program asked the translator for.
struct AskedText
{
    QString context, source, disambiguation;
    bool operator==(const AskedText&) const = default;
};

size_t qHash(const AskedText& text, size_t seed = 0)
{
    return qHashMulti(seed, text.context, text.source, text.disambiguation);
}

// Installed last, so asked first: notes every text the program asks the translator for and
// answers none of them, so that the real translators still answer.
class RecordingTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        Q_UNUSED(n);
        if (context && sourceText) {
            QMutexLocker locker(&m_lock);
            m_asked.insert({QString::fromUtf8(context), QString::fromUtf8(sourceText),
                            QString::fromUtf8(disambiguation ? disambiguation : "")});
        }
        return QString();
    }
    bool isEmpty() const override { return false; }

    QList<AskedText> Asked() const
    {
        QMutexLocker locker(&m_lock);
        return QList<AskedText>(m_asked.begin(), m_asked.end());
    }

private:
    mutable QMutex m_lock;
    mutable QSet<AskedText> m_asked;
};

class Language : public MainWindowOverLibrary
{
};

TEST_F(Language, ChoosingALanguageKeepsTheConversation)
{
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    w.Form().browserChat->append(QStringLiteral("Ada: the slides are up"));
    w.Form().browserChat->append(QStringLiteral("Grace: thanks"));
    w.SlotActionLangPolish();
    EXPECT_TRUE(w.Form().browserChat->toPlainText().contains(QStringLiteral("Ada: the slides are up")));
    EXPECT_TRUE(w.Form().browserChat->toPlainText().contains(QStringLiteral("Grace: thanks")));
    w.SlotActionLangEnglish();
    EXPECT_TRUE(w.Form().browserChat->toPlainText().contains(QStringLiteral("Grace: thanks")));
}

TEST_F(Language, TheMenusLanguagesTranslateTheStandardButtons)
{
    struct Case {
        const char* language;
        const char* cancel;
    };
    // Polish and Portuguese are the menu's languages; English is the texts as written.
    const Case cases[] = {{"pl", "Anuluj"}, {"pt", "Cancelar"}, {"en", "Cancel"}};
    QTemporaryDir programFolder; // the program ships no translations of Qt's texts itself
    ASSERT_TRUE(programFolder.isValid());
    AppTranslations translations(programFolder.path() + QLatin1Char('/'));
    QCoreApplication::installTranslator(&translations.QtTranslator());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        translations.Load(QString::fromLatin1(c.language));
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    }
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
}

TEST_F(Language, TheMenuTurnsTheWindowAndItsDialogsToEachLanguage)
{
    struct Case {
        QAction* Ui::kn4Class::*entry;
        const char* language;
        const char* languageMenu;
        const char* phoneDock;
        const char* callInformation;
        const char* trayQuit;
        const char* chatCopy;
        const char* annotate; // the Annotate button's name and tool tip
        const char* recordings;
        const char* uploadedBy; // a column of the File Manager
        const char* toDate;     // 31 December 2007 in the File Manager (English: the system's form)
        const char* publicChat; // the chat's group recipients, shown
        const char* allModerators;
        const char* session;    // the status line in a session
        const char* toolbar;    // the tool bar's entry of the window's context menu
    };
    const Case cases[] = {
        {&Ui::kn4Class::actionLangPolish, "pl", "Wybierz &język", "Wybierz numer", "Informacje o połączeniu", "&Zakończ",
         "&Kopiuj", "Adnotacje", "Nagrania", "Przesłane przez", "31.12.2007", "Czat publiczny", "Wszyscy moderatorzy",
         "Sesja: 123456789", "Menu paska narzędzi"},
        {&Ui::kn4Class::actionLangPortuguese, "pt", "Selecionar o &idioma", "Marcar número", "Informações da chamada",
         "&Sair", "&Copiar", "Anotar", "Gravações", "Carregado por", "31/12/2007", "Chat público", "Todos os moderadores",
         "Sessão: 123456789", "Menu da barra de ferramentas"},
        {&Ui::kn4Class::actionLangEnglish, "en", "Select &Language", "Dial Number", "Call Information", "&Quit",
         "&Copy", "Annotate", "Recordings", "Uploaded By", nullptr, "Public Chat", "All Moderators", "Session: 123456789",
         "Toolbar Menu"},
    };
    ASSERT_TRUE(QFileInfo::exists(BuiltTranslations() + QStringLiteral("lang_pl.qm"))) << qPrintable(BuiltTranslations());
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    // Made in English, before any language was chosen, as are the tray's menu and the chat's.
    DialogInfo* info = w.CallInfoDialog();
    ASSERT_EQ(info->windowTitle(), QStringLiteral("Call Information"));
    ZbSystemTray* tray = ZbSystemTray::Instance();
    ASSERT_TRUE(tray);
    const auto trayTexts = [tray] {
        QStringList texts;
        for (const QAction* action : tray->findChildren<QAction*>())
            texts << action->text();
        return texts;
    };

    // In a session, with the chat's group recipients listed, made in English too.
    w.SlotConnectedCall(true);
    w.ShowConnectedInfo(false, QStringLiteral("123456789"));
    ASSERT_EQ(w.CallInfoText(), QStringLiteral("Session: 123456789"));
    QComboBox* recipients = w.Form().cmbChatTo;
    w.Form().dockChat->SlotInit(nullptr);
    ASSERT_GE(recipients->count(), 2);
    const QStringList recipientsMade{recipients->itemText(0), recipients->itemText(1)};
    ASSERT_EQ(recipientsMade, (QStringList{QStringLiteral("Public Chat"), QStringLiteral("All Moderators")}));
    // A participant to whom private lines may go, in a session that lets guests chat privately;
    // she is counted in the participant list's title.
    w.SlotTLActiveSession(EAccountType(0), false, false, false, true, true, true, true, true, ESpeed(0));
    ParticipantListDockWidget* roster = w.Form().dockParticipants;
    ASSERT_EQ(roster->AddLocalParticipant(QStringLiteral("{0B000000-0000-0000-0000-0000000000BB}"),
                                          QStringLiteral("{0A000000-0000-0000-0000-0000000000AA}"), QStringLiteral("Me")),
              S_OK);
    const QString adaCall = QStringLiteral("{CA000000-0000-0000-0000-000000000001}");
    roster->SlotParticipantEnter(adaCall, QStringLiteral("{C1000000-0000-0000-0000-000000000001}"), eTerminalClient,
                                 QStringLiteral("Ada"));
    CParticipant* ada = nullptr;
    ASSERT_EQ(roster->FindByCall(adaCall, &ada), S_OK);
    ASSERT_TRUE(ada);
    QTRY_VERIFY(recipients->findText(QStringLiteral("Ada")) >= 0);
    const int rows = recipients->count();

    DialogFiles files(nullptr, nullptr);
    telarix::test::InstalledTranslations translations;
    QLabel* prompt = w.Form().lblChat;
    QTextEdit* line = w.Form().editChatInput;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // Private lines to Ada: the prompt says so before the language changes.
        recipients->setCurrentIndex(recipients->findText(QStringLiteral("Ada")));
        QTRY_COMPARE(w.Form().dockChat->CurrentTarget(), QStringLiteral("Ada"));
        const QString privatePrompt = QStringLiteral("Private Chat to '%1'");
        ASSERT_EQ(prompt->text(), QCoreApplication::translate("ChatDockWidget", "Private Chat to '%1'").arg(QStringLiteral("Ada")));
        // The program's application object loads the files for the entry (see the program's
        // own test); here the test does, and the entry re-translates the window.
        translations.Load(QString::fromLatin1(c.language));
        (w.Form().*c.entry)->trigger();
        // The chat line still says it is private, in the language, to the eye and to a screen
        // reader (which reads the tool tip as the field's description).
        const QString privateShown =
            QCoreApplication::translate("ChatDockWidget", privatePrompt.toUtf8().constData()).arg(QStringLiteral("Ada"));
        if (QLatin1String(c.language) != QLatin1String("en"))
            ASSERT_NE(privateShown, privatePrompt.arg(QStringLiteral("Ada")));
        QTRY_COMPARE(prompt->text(), privateShown);
        QAccessibleInterface* lineRead = QAccessible::queryAccessibleInterface(line);
        ASSERT_TRUE(lineRead);
        EXPECT_TRUE(lineRead->text(QAccessible::Description).contains(privateShown))
            << qPrintable(lineRead->text(QAccessible::Description));
        // The participant list keeps its counts under the title of the language; the tool bar
        // is named in it.
        const QString listTitle = QCoreApplication::translate("ParticipantListDockWidget", "Participant List");
        QTRY_VERIFY2(roster->windowTitle().startsWith(listTitle + QLatin1Char(' ')) && roster->windowTitle().contains(QLatin1Char('/')),
                     qPrintable(roster->windowTitle()));
        EXPECT_EQ(w.Form().toolBar->accessibleName().toStdString(), c.toolbar);
        EXPECT_EQ(w.Form().menuSelect_Language->title().toStdString(), c.languageMenu);
        EXPECT_EQ(w.Form().dockPhone->toolTip().toStdString(), c.phoneDock);
        EXPECT_EQ(info->windowTitle().toStdString(), c.callInformation);
        // Each language keeps its own name in the menu, whatever the language shown.
        EXPECT_EQ(w.Form().actionLangPolish->text().toStdString(), "język polski");
        EXPECT_EQ(w.Form().actionLangPortuguese->text().toStdString(), "Português");
        EXPECT_TRUE((w.Form().*c.entry)->isChecked());
        // The buttons the window made itself follow too (they kept the first language's names).
        for (const auto& [object, text] : {std::pair{"annotateButton", c.annotate}, std::pair{"recordingsButton", c.recordings}}) {
            auto* button = w.findChild<QWidget*>(QLatin1String(object));
            ASSERT_NE(button, nullptr) << object;
            EXPECT_EQ(button->accessibleName().toStdString(), text) << object;
            EXPECT_EQ(button->toolTip().toStdString(), text) << object;
        }
        // Qt's own buttons of the docks' title bars follow Qt's translation loaded for the language.
        QTRY_COMPARE(w.Form().dockChat->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"))
                         ->accessibleName(),
                     QCoreApplication::translate("QDockWidget", "Close"));
        // The File Manager's column headers, made with its table, and its dates in the language's form.
        files.RetranslateUi();
        if (c.toDate) {
            const QList<QDateEdit*> dates = files.findChildren<QDateEdit*>();
            ASSERT_EQ(dates.size(), 2);
            QStringList shown;
            for (QDateEdit* date : dates) {
                shown << date->text();
                EXPECT_GE(date->maximumWidth(), date->sizeHint().width());
            }
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.toDate))) << qPrintable(shown.join(QLatin1Char('|')));
        }
        EXPECT_EQ(files.findChild<QTableView*>(QStringLiteral("tableHidden"))->model()->headerData(4, Qt::Horizontal).toString().toStdString(),
                  c.uploadedBy);
        // Alt and a letter opens one entry of a menu: no two entries of a menu share a letter
        // ("Disable VoIP" and "Validate Account" both took Alt+V).
        for (QMenu* menu : w.Form().menuBar->findChildren<QMenu*>()) {
            QHash<QChar, QString> taken;
            for (const QAction* action : menu->actions()) {
                const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
                if (action->isSeparator() || mnemonic.isEmpty())
                    continue;
                const QChar letter = mnemonic.toString().back().toLower();
                EXPECT_FALSE(taken.contains(letter)) << qPrintable(menu->title()) << ": " << qPrintable(action->text())
                                                     << " and " << qPrintable(taken.value(letter));
                taken.insert(letter, action->text());
            }
        }
        EXPECT_EQ(w.CallInfoText().toStdString(), c.session);
        EXPECT_EQ(w.Form().toolBar->toggleViewAction()->text().toStdString(), c.toolbar);
        // The recipients are shown in the language, and stay the recipients they were: choosing
        // one picks its conversation, and announcing them again adds none.
        QTRY_COMPARE(recipients->itemText(0), QString::fromUtf8(c.publicChat));
        EXPECT_EQ(recipients->itemText(1).toStdString(), c.allModerators);
        w.Form().dockChat->SlotInit(nullptr);
        EXPECT_EQ(recipients->count(), rows);
        recipients->setCurrentIndex(1);
        QTRY_COMPARE(w.Form().dockChat->CurrentTarget(), w.Form().dockChat->AllModeratorsName());
        recipients->setCurrentIndex(0);
        QTRY_COMPARE(w.Form().dockChat->CurrentTarget(), w.Form().dockChat->PublicChatName());
        // These follow the language change Qt announces.
        QTRY_VERIFY(trayTexts().contains(QString::fromUtf8(c.trayQuit)));
        QTRY_COMPARE(w.Form().browserChat->CopyAction()->text(), QString::fromUtf8(c.chatCopy));
    }
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
    w.SlotConnectedCall(false);
}

// What the window counts reads in each language's form for the count (Polish has three: 1, 2-4
// and 22, 5 and more); its clock and the name of a participant who gave none are the language's.
TEST_F(Language, CountsClockAndTheGuestsNameTakeEachLanguagesForms)
{
    struct Case {
        QAction* Ui::kn4Class::*entry;
        const char* language;
        const char* one;  // the voice mail menu's entries for queues with 1, 2, 5 and 22 new messages
        const char* two;
        const char* five;
        const char* twentyTwo;
        const char* clock; // 14:05
        const char* guest;
        const char* duration; // 2 days, 1 hour, 2 minutes and 5 seconds
    };
    const Case cases[] = {
        {&Ui::kn4Class::actionLangPolish, "pl", "Sprzedaż (1 nowa wiadomość głosowa)",
         "Sprzedaż (2 nowe wiadomości głosowe)", "Sprzedaż (5 nowych wiadomości głosowych)",
         "Sprzedaż (22 nowe wiadomości głosowe)", "14:05", "Gość", "2 dni 1 godz. 2 min 5 s"},
        {&Ui::kn4Class::actionLangPortuguese, "pt", "Sprzedaż (1 nova mensagem de voz)",
         "Sprzedaż (2 novas mensagens de voz)", "Sprzedaż (5 novas mensagens de voz)",
         "Sprzedaż (22 novas mensagens de voz)", "14:05", "Convidado", "2 dias 1 h 2 min 5 s"},
        {&Ui::kn4Class::actionLangEnglish, "en", "Sprzedaż (1 new voicemail)", "Sprzedaż (2 new voicemails)",
         "Sprzedaż (5 new voicemails)", "Sprzedaż (22 new voicemails)", "02:05PM", "Guest",
         "2 days 1 hours 2 mins 5 secs"},
    };
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    w.SetClock([] { return QTime(14, 5); });
    CAccountInfo account;
    account.voipEnabled = true;
    CVoipQueueList queues;
    for (int count : {1, 2, 5, 22}) {
        CVoipQueue queue{QString::number(count), QStringLiteral("Sprzedaż"), QStringLiteral("q%1").arg(count),
                         QStringLiteral("80%1").arg(count)};
        queue.vc = count;
        queues.append(queue);
    }
    w.SlotOrvVoiceQueues(account, queues);
    QStringList shown;
    w.SetVoicemailMenuChoice([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            shown << a->text();
        return nullptr;
    });
    telarix::test::InstalledTranslations translations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        translations.Load(QString::fromLatin1(c.language));
        (w.Form().*c.entry)->trigger();
        shown.clear();
        w.SlotVoiceMailMenu(nullptr, QPoint());
        ASSERT_EQ(shown.size(), 5) << qPrintable(shown.join(QLatin1Char('|')));
        for (const char* entry : {c.one, c.two, c.five, c.twentyTwo})
            EXPECT_TRUE(shown.contains(QString::fromUtf8(entry))) << entry << " in " << qPrintable(shown.join(QLatin1Char('|')));
        w.SlotShowTime();
        EXPECT_TRUE(w.Form().statusBar->currentMessage().startsWith(QString::fromUtf8(c.clock) + QStringLiteral("  ")))
            << qPrintable(w.Form().statusBar->currentMessage());
        EXPECT_EQ(DefaultAlias().toStdString(), c.guest);
        EXPECT_EQ(FormatDuration(2 * 86400 + 3725).toStdString(), c.duration);
    }
    // A start in Polish from the system's locale: the menu marks Polish.
    AppTranslations::ResetForTest();
    translations.Load(QStringLiteral("pl_PL"));
    w.ApplyLanguageChange();
    EXPECT_TRUE(w.Form().actionLangPolish->isChecked());
    EXPECT_FALSE(w.Form().actionLangEnglish->isChecked());
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
}

// The whiteboard's and the annotation's tools, made before a language is chosen, speak each
// language chosen after; the palette's opacity caption keeps room for its longest translation.
TEST_F(Language, TheWhiteboardAndAnnotationToolsTurnToEachLanguage)
{
    struct Case {
        QAction* Ui::kn4Class::*entry;
        const char* language;
        const char* opacity;      // the palette's caption
        const char* red;          // a colour of the palette's grid
        const char* noColor;      // the highlighter colours' button
        const char* fontSize;     // the text formatting bar's size box
        const char* cancelEdit;   // the annotation text input's button
        const char* boldText;     // the annotation text input's font bar
        const char* accept;       // the screen capture frame's button
        const char* ellipse;      // the drawing tool bar's button
        const char* clearAll;     // the annotation tool bar's button
        const char* whiteboard;   // the whiteboard window's title
        const char* notConnected; // its sharing button, out of a session
        const char* properties;   // its tool bar of the drawing's properties
        const char* fitWidth;     // its zoom to the slide's width
        const char* events;       // the diagram tool bar's button
    };
    const Case cases[] = {
        {&Ui::kn4Class::actionLangPolish, "pl", "Krycie:", "Czerwony", "Bez koloru", "Rozmiar czcionki", "Anuluj edycję",
         "Pogrubienie", "Akceptuj (Enter)", "Elipsa", "Wyczyść wszystko", "Tablica",
         "Brak połączenia", "Właściwości", "Szerokość", "Zdarzenia"},
        {&Ui::kn4Class::actionLangPortuguese, "pt", "Opacidade:", "Vermelho", "Sem cor", "Tamanho do tipo de letra",
         "Cancelar a edição", "Negrito", "Aceitar (Enter)", "Elipse", "Limpar tudo", "Quadro", "Sem ligação",
         "Propriedades", "Largura", "Eventos"},
        {&Ui::kn4Class::actionLangEnglish, "en", "Opacity:", "Red", "No Color", "Font Size", "Cancel Edit", "Bold Text",
         "Accept (Return)", "Ellipse", "Clear All", "Whiteboard", "Not Connected",
         "Properties", "Width", "Events"},
    };
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    ASSERT_TRUE(w.Whiteboard());
    ASSERT_TRUE(w.AnnotationTools());
    ZB::ColorPicker palette(nullptr, nullptr);
    ZB::TextEdit textEditor(nullptr, QString());
    ZB::ScreenCaptureWidget capture(nullptr, QPoint());
    TextInput* textInput = w.AnnotationTools()->GetWhiteBoard()->Text();
    ZB::DocumentToolBar* drawingTools = w.Whiteboard()->documentToolBar();
    ZB::BpmnToolBar diagramTools;
    auto* properties = w.Whiteboard()->findChild<QToolBar*>(QStringLiteral("m_propertiesToolbar"));
    ASSERT_TRUE(properties);
    // The zoom box's entry that fits the slide's width, told by the mode it carries.
    QComboBox* zoom = nullptr;
    int fitWidth = -1;
    for (QComboBox* box : w.Whiteboard()->findChildren<QComboBox*>()) {
        const int index = box->findData(QStringLiteral("Width"));
        if (index >= 0) {
            zoom = box;
            fitWidth = index;
        }
    }
    ASSERT_TRUE(zoom);
    // Chosen, as the window follows a fit mode by the text it shows.
    zoom->setCurrentIndex(fitWidth);
    ASSERT_TRUE(textInput);
    ASSERT_TRUE(drawingTools);
    QLabel* caption = nullptr;
    for (QLabel* label : palette.findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Opacity:"))
            caption = label;
    }
    ASSERT_TRUE(caption);
    // The sharing button tells the window's state, which a language change keeps.
    w.Whiteboard()->showNotConnected();
    QAction* sharing = w.Whiteboard()->form()->actionResume_Session;
    ASSERT_EQ(sharing->text(), QStringLiteral("Not Connected"));
    const auto toolTips = [](QWidget* parent) {
        QStringList tips;
        for (const QAbstractButton* button : parent->findChildren<QAbstractButton*>())
            tips << button->toolTip();
        return tips.join(QLatin1Char('|'));
    };

    telarix::test::InstalledTranslations translations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        translations.Load(QString::fromLatin1(c.language));
        (w.Form().*c.entry)->trigger();
        // Qt posts the language change to each window: wait for the last tool's.
        QTRY_COMPARE(caption->text(), QString::fromUtf8(c.opacity));
        // The caption stands whole, its slider as wide, and the grid keeps its room beside them.
        EXPECT_GE(caption->width(), caption->minimumSizeHint().width());
        EXPECT_EQ(palette.slider()->width(), caption->width());
        const QRect swatches(caption->parentWidget()->mapTo(&palette, QPoint(0, 0)), caption->parentWidget()->size());
        EXPECT_GE(palette.width(), swatches.right() + 10 * 18) << palette.width();
        EXPECT_EQ(palette.cellAt(0, 2)->toolTip().toStdString(), c.red);

        QTRY_COMPARE(textEditor.toolbar()->dropdown()->noColorButton()->text(), QString::fromUtf8(c.noColor));
        QTRY_COMPARE(textEditor.toolbar()->findChild<QComboBox*>(QStringLiteral("fontSizeComboBox"))->toolTip(),
                     QString::fromUtf8(c.fontSize));
        QTRY_VERIFY2(toolTips(textInput).split(QLatin1Char('|')).contains(QString::fromUtf8(c.cancelEdit)),
                     qPrintable(toolTips(textInput)));
        QTRY_COMPARE(textInput->findChild<QToolButton*>(QStringLiteral("pushButtonBold"))->toolTip(),
                     QString::fromUtf8(c.boldText));
        QTRY_VERIFY2(toolTips(&capture).split(QLatin1Char('|')).contains(QString::fromUtf8(c.accept)),
                     qPrintable(toolTips(&capture)));
        QTRY_COMPARE(drawingTools->button(ZB::Item::ItemEllipse)->toolTip(), QString::fromUtf8(c.ellipse));
        QTRY_COMPARE(w.AnnotationTools()->findChild<QToolButton*>(QStringLiteral("ClearAllButton"))->toolTip(),
                     QString::fromUtf8(c.clearAll));
        QTRY_COMPARE(w.Whiteboard()->windowTitle(), QString::fromUtf8(c.whiteboard));
        EXPECT_EQ(sharing->text().toStdString(), c.notConnected);
        EXPECT_EQ(sharing->toolTip().toStdString(), c.notConnected);
        EXPECT_EQ(properties->windowTitle().toStdString(), c.properties);
        EXPECT_EQ(zoom->currentText().toStdString(), c.fitWidth);
        QTRY_COMPARE(diagramTools.button(ZB::Item::ItemEventCircle)->toolTip(), QString::fromUtf8(c.events));
    }
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
}

TEST_F(Language, EveryTextTheWindowAsksForHasATranslationInEachLanguage)
{
    // The phone's keys show their letters as written.
    const QSet<QString> asWritten = {"2 abc", "3 def", "4 ghi", "5 jkl", "6 mno", "7 pqrs", "8 tuv", "9 wxyz"};
    RecordingTranslator recorder;
    QCoreApplication::installTranslator(&recorder);
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    (void)w.CallInfoDialog();
    w.Form().actionLangPolish->trigger();
    QCoreApplication::removeTranslator(&recorder);

    const QList<AskedText> asked = recorder.Asked();
    ASSERT_GT(asked.size(), 100);
    for (const char* language : {"pl", "pt"}) {
        AppTranslations translations(BuiltTranslations());
        ASSERT_TRUE(translations.Load(QString::fromLatin1(language)));
        QStringList missing;
        for (const AskedText& text : asked) {
            if (asWritten.contains(text.source) || !text.source.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
                continue;
            const QByteArray context = text.context.toUtf8(), source = text.source.toUtf8(),
                             disambiguation = text.disambiguation.toUtf8();
            const char* comment = disambiguation.isEmpty() ? nullptr : disambiguation.constData();
            // Qt's own texts come from Qt's translations, and only Qt's own context names start
            // with a Q and a capital (the program's "QObject" and "QGuiApplication" aside).
            const bool qts = !translations.QtTranslator().translate(context.constData(), source.constData(), comment).isEmpty()
                || (QRegularExpression(QStringLiteral("^Q[A-Z]")).match(text.context).hasMatch()
                    && text.context != QLatin1String("QObject") && text.context != QLatin1String("QGuiApplication"));
            if (!qts && translations.ProgramTranslator().translate(context.constData(), source.constData(), comment).isEmpty())
                missing << text.context + QStringLiteral(": ") + text.source;
        }
        AppTranslations::ResetForTest();
        missing.sort();
        EXPECT_TRUE(missing.isEmpty()) << language << ":\n" << qPrintable(missing.join(QLatin1Char('\n')));
    }
}

} // namespace

namespace {

// The texts of `page` that show less than their whole text: a label or button narrower than it
// needs (a wrapped label is whole at any width), or standing partly outside the page.
QStringList CutTexts(QWidget* page)
{
    QStringList cut;
    const QRect inside = page->rect();
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(page))
            continue;
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!(label && !label->wordWrap() && !label->text().isEmpty()) && !(button && !button->text().isEmpty()))
            continue;
        const QString text = label ? label->text() : button->text();
        const QRect place(w->mapTo(page, QPoint(0, 0)), w->size());
        if (w->width() < w->sizeHint().width() || !inside.contains(place))
            cut << QStringLiteral("%1 \"%2\" (%3 of %4 pixels)").arg(w->objectName(), text).arg(w->width()).arg(w->sizeHint().width());
    }
    return cut;
}

} // namespace

// A screen reader read the wizards' session box by its value ("Select..."): Qt names a combo box
// by its current text on Linux, whatever name it was given. It is named by its caption in each
// language, and keeps what Qt's combo box offers besides: the value, the list, the action that
// opens it, the label.
TEST_F(Language, TheWizardsSessionBoxesAreReadByTheirCaptionInEachLanguage)
{
    struct Case {
        QAction* Ui::kn4Class::*entry;
        const char* language;
        const char* caption;
        const char* none; // the entry that stands for no session
    };
    const Case cases[] = {{&Ui::kn4Class::actionLangPolish, "pl", "Dostępne sesje", "Wybierz..."},
                          {&Ui::kn4Class::actionLangPortuguese, "pt", "Sessões disponíveis", "Selecionar..."},
                          {&Ui::kn4Class::actionLangEnglish, "en", "Available Sessions", "Select..."}};
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    auto* dock = qobject_cast<SessionListDockWidget*>(w.Form().dockSessions);
    ASSERT_NE(dock, nullptr);
    CPlannedSession planned;
    planned.name = QStringLiteral("Alpha");
    planned.accessCode = QStringLiteral("111");
    dock->SlotOrvGetSessions(true, {planned});
    w.SlotActionHostSession();
    w.SlotActionInvite();
    ASSERT_NE(w.HostWizard(), nullptr);
    ASSERT_NE(w.InviteWizard(), nullptr);
    const std::pair<const char*, QComboBox*> boxes[] = {{"Host wizard", w.HostWizard()->Page()->Sessions()},
                                                         {"Invite wizard", w.InviteWizard()->SelectPage()->SessionBox()}};

    telarix::test::InstalledTranslations translations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        translations.Load(QString::fromLatin1(c.language));
        (w.Form().*c.entry)->trigger();
        for (const auto& [wizard, box] : boxes) {
            SCOPED_TRACE(wizard);
            ASSERT_TRUE(box->isVisible());
            ASSERT_EQ(box->count(), 2) << "the placeholder and the one session";
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            ASSERT_NE(iface, nullptr);
            EXPECT_EQ(iface->role(), QAccessible::ComboBox);
            EXPECT_EQ(box->itemText(0).toStdString(), c.none);
            for (const int index : {0, 1, 0}) {
                box->setCurrentIndex(index);
                EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), c.caption);
                EXPECT_EQ(iface->text(QAccessible::Value), box->itemText(index));
                EXPECT_EQ(iface->text(QAccessible::Description), box->itemText(index)) << "read after the name";
            }

            bool labelled = false;
            for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
                const auto* label = qobject_cast<const QLabel*>(other->object());
                labelled = labelled || (label && label->buddy() == box);
            }
            EXPECT_TRUE(labelled) << "the caption stays the label it is labelled by";

            ASSERT_GE(iface->childCount(), 1);
            QAccessibleInterface* list = iface->child(0);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->object(), box->view());
            EXPECT_EQ(list->role(), QAccessible::List);
            EXPECT_EQ(iface->indexOfChild(list), 0);
            QStringList entries;
            for (int i = 0; i < list->childCount(); ++i)
                entries << list->child(i)->text(QAccessible::Name);
            EXPECT_TRUE(entries.contains(QStringLiteral("Alpha"))) << qPrintable(entries.join(QLatin1Char('|')));

            const QAccessible::State closed = iface->state();
            EXPECT_TRUE(closed.focusable);
            EXPECT_TRUE(closed.expandable);
            EXPECT_FALSE(closed.expanded);
            QAccessibleActionInterface* actions = iface->actionInterface();
            ASSERT_NE(actions, nullptr);
            EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
            EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            actions->doAction(QAccessibleActionInterface::showMenuAction());
            EXPECT_TRUE(QTest::qWaitFor([box = box] { return box->view()->isVisible(); }, 30000)) << "the list opens";
            EXPECT_TRUE(iface->state().expanded);
            actions->doAction(QAccessibleActionInterface::showMenuAction());
            EXPECT_TRUE(QTest::qWaitFor([box = box] { return !box->view()->isVisible(); }, 30000)) << "and closes";
            EXPECT_FALSE(iface->state().expanded);

            box->setEnabled(false);
            EXPECT_TRUE(iface->state().disabled);
            box->setEnabled(true);
        }
    }
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
}

// The longer Polish and Portuguese titles: the 214-pixel menu bar hid Queues and Help behind its
// extension button ("››"). In each language every title stands in view.
TEST_F(Language, EveryMenuTitleStandsInViewInEachLanguage)
{
    struct Case {
        QAction* Ui::kn4Class::*entry;
        const char* language;
    };
    const Case cases[] = {{&Ui::kn4Class::actionLangPolish, "pl"},
                          {&Ui::kn4Class::actionLangPortuguese, "pt"},
                          {&Ui::kn4Class::actionLangEnglish, "en"}};
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The widest bar: an account with VoIP queues shows the Queues menu too.
    w.Form().menuQueues->menuAction()->setVisible(true);
    telarix::test::InstalledTranslations translations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        translations.Load(QString::fromLatin1(c.language));
        (w.Form().*c.entry)->trigger();
        QMenuBar* bar = w.Form().menuBar;
        EXPECT_LE(bar->width(), 214);
        EXPECT_TRUE(QTest::qWaitFor([bar] { return MenuTitlesInView(bar); }, 30000))
            << qPrintable(w.Form().menuOptions->title()) << " " << qPrintable(w.Form().menuSetup->title()) << " "
            << qPrintable(w.Form().menuQueues->title()) << " " << qPrintable(w.Form().menuHelp->title()) << ": needs "
            << bar->sizeHint().width() << " of " << bar->width();
    }
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
}

// On a real screen (wide enough for the pages): Preferences, made for the English pages,
// scrolled sideways in Polish and Portuguese and cut texts ("Wy…" on Clear Account, the profiles'
// check box at a fixed 500 pixels). In each language it is as wide as its pages.
class X11Language : public MainWindowOverLibrary
{
};

TEST_F(X11Language, PreferencesIsAsWideAsItsPagesInEachLanguage)
{
    ASSERT_TRUE(OpenOverLibrary());
    kn4& w = *window;
    ::Setup setup;
    ::Setup::SetInstance(&setup);
    setup.Initialize();
    telarix::test::InstalledTranslations translations;
    for (const char* language : {"pl", "pt", "en"}) {
        SCOPED_TRACE(language);
        translations.Load(QString::fromLatin1(language));
        w.SwitchLanguage(QString::fromLatin1(language));
        setup.ShowDialog(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
        QTabWidget* pages = setup.Form().setupTabWidget;
        for (int i = 0; i < pages->count(); ++i) {
            SCOPED_TRACE(qPrintable(pages->tabText(i)));
            pages->setCurrentIndex(i);
            QScrollArea* area = setup.Form().scrollPages;
            // Once the page is laid out.
            (void)QTest::qWaitFor([area] { return !area->horizontalScrollBar()->isVisible(); }, 5000);
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                << "a side scroll bar: the pages need " << area->widget()->minimumSizeHint().width() << " of "
                << area->viewport()->width() << " pixels in a window " << setup.width() << " wide";
            const QStringList cut = CutTexts(pages->widget(i));
            EXPECT_TRUE(cut.isEmpty()) << qPrintable(cut.join(QLatin1Char('\n')));
        }
        setup.hide();
    }
    ::Setup::SetInstance(nullptr);
    QCoreApplication::removeTranslator(&translations.ProgramTranslator());
    QCoreApplication::removeTranslator(&translations.QtTranslator());
    AppTranslations::ResetForTest();
}
