/*
 * Builds the call information dialog in code and keeps it in step with the session. The
 * constructor makes the widgets, connects to the state engine's event object and fills the fields
 * with the engine's present values; from then on the event slots write each new value into its
 * label. Two flags, m_dataConnected and m_voiceConnected, are shared by the constructor, the
 * connection slots and UpdateDialNowButton, which decides from them whether the join button can be
 * pressed. Pressing it runs a slot of the main window, so the dialog itself starts no call.
 */
#include "app/dialoginfo.h"

#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/utils.h"
#include "foundation/zbelided.h"
#include "foundation/zbstateengine.h"
#include "foundation/themeicons.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// How many characters of a title or number from the service the dialog makes room for.
constexpr int kServiceTextCharacters = 40;

// Gives the constructor's first readings a visible text, so a session without a second number
// shows "N/A" instead of an empty row. With no engine the constructor passes empty strings, which
// end as "N/A" too.
QString OrNotAvailable(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("N/A") : text;
}

QFrame* Separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

DialogInfo::DialogInfo(QWidget* mainWindow, std::function<bool()> hasVoice)
    : QDialog(mainWindow), m_mainWindow(mainWindow), m_hasVoice(std::move(hasVoice))
{
    // Read here because the connection slots run on reports: a dialog opened in mid-session would
    // otherwise take the session for unconnected until the next one. Without an engine both flags
    // are false and the join button starts disabled.
    ZbStateEngine* engine = ZbStateEngine::Instance();
    m_dataConnected = engine && engine->IsConnected(ZbStateEngine::ChannelData);
    m_voiceConnected = engine && engine->IsConnected(ZbStateEngine::ChannelVoice);

    setObjectName(QStringLiteral("DialogInfoClass"));
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    // As large as its texts need: the layout sets the least size, and the texts that the
    // service sends are elided rather than widening the dialog.
    resize(500, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    auto* grid = new QGridLayout();
    grid->setSpacing(6);
    layout->addLayout(grid);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto serviceText = [this](const char* name) {
        auto* l = new ZbElidedLabel(Qt::ElideRight, kServiceTextCharacters, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    lblMeetingTitle = label("lblMeetingTitle");
    editTitle = serviceText("editTitle");
    lblAccessCode = label("lblAccessCode");
    editAccessCode = serviceText("editAccessCode");
    btnCopyAccessCode = new QPushButton(this);
    // The name must be set before connectSlotsByName() below and match the slot: Qt reads
    // on_btnCopyAccessCode_clicked as the signal clicked of a child called btnCopyAccessCode.
    // Under another name the button would copy nothing.
    btnCopyAccessCode->setObjectName(QStringLiteral("btnCopyAccessCode"));
    btnCopyAccessCode->setIcon(ThemeIcon(QStringLiteral(":/Images/Resources/copy.png")));
    btnCopyAccessCode->setMaximumSize(24, 24);
    lblTeleconferenceOptions = label("lblTeleconferenceOptions");
    QFont bold = lblTeleconferenceOptions->font();
    bold.setPointSize(14);
    bold.setBold(true);
    lblTeleconferenceOptions->setFont(bold);
    lblNumber1 = label("lblNumber1");
    txtNumber1 = serviceText("txtNumber1");
    lblNumber2 = label("lblNumber2");
    txtNumber2 = serviceText("txtNumber2");
    lblDialNow = label("lblDialNow");
    btnDialNow = new QPushButton(this);
    btnDialNow->setObjectName(QStringLiteral("btnDialNow"));
    lblDialNowExplain = label("lblDialNowExplain");
    lblDialNowExplain->setAlignment(Qt::AlignCenter);
    // Column 0 holds the captions, column 1 the copy button, column 2 the values and the join
    // button. Row 2 is drawn cell by cell, one separator for each column.
    grid->addWidget(lblMeetingTitle, 0, 0);
    grid->addWidget(editTitle, 0, 2);
    grid->addWidget(lblAccessCode, 1, 0);
    grid->addWidget(btnCopyAccessCode, 1, 1);
    grid->addWidget(editAccessCode, 1, 2);
    grid->addWidget(Separator(this, "sep1"), 2, 0);
    grid->addWidget(Separator(this, "sep2"), 2, 1);
    grid->addWidget(Separator(this, "sep3"), 2, 2);
    grid->addWidget(lblTeleconferenceOptions, 3, 0);
    grid->addWidget(lblNumber1, 4, 0);
    grid->addWidget(txtNumber1, 4, 2);
    grid->addWidget(lblNumber2, 5, 0);
    grid->addWidget(txtNumber2, 5, 2);
    grid->addWidget(lblDialNow, 6, 0);
    grid->addWidget(btnDialNow, 6, 2);
    grid->addWidget(lblDialNowExplain, 7, 2);
    RetranslateUi();
    QMetaObject::connectSlotsByName(this);
    // Connected by signature text, because this class knows the main window as a plain QWidget and
    // cannot name its slot's type.
    if (mainWindow)
        connect(btnDialNow, SIGNAL(clicked()), mainWindow, SLOT(SlotAddVoiceToCall()));
    if (engine && engine->Event()) {
        ZbEvent* events = engine->Event();
        connect(events, &ZbEvent::SignalSessionAccessCode, this, &DialogInfo::SlotSessionAccessCode);
        connect(events, &ZbEvent::SignalSessionTitle, this, &DialogInfo::SlotSessionTitle);
        connect(events, &ZbEvent::SignalSessionDialInNumbers, this, &DialogInfo::SlotSessionDialInNumbers);
        connect(events, &ZbEvent::SignalConnectedData, this, &DialogInfo::SlotConnectedData);
        connect(events, &ZbEvent::SignalConnectedVoip, this, &DialogInfo::SlotConnectedVoip);
    }
    // Read after the connections are made: a change that falls between connecting and reading
    // still arrives as a signal, while the opposite order could lose it.
    editAccessCode->setText(OrNotAvailable(engine ? engine->GetSessionAccessCode() : QString()));
    editTitle->setText(OrNotAvailable(engine ? engine->GetSessionTitle() : QString()));
    txtNumber1->setText(OrNotAvailable(engine ? engine->GetDialInNumber1() : QString()));
    txtNumber2->setText(OrNotAvailable(engine ? engine->GetDialInNumber2() : QString()));
    UpdateDialNowButton();
}

// Touches captions and button texts and leaves the session's values alone, so it can run again at
// a language change.
void DialogInfo::RetranslateUi()
{
    setWindowTitle(tr("Call Information"));
    lblMeetingTitle->setText(tr("Meeting Title"));
    lblAccessCode->setText(tr("Access Code and PIN"));
    SetToolTipAndName(btnCopyAccessCode, tr("Copy Access Code to Clipboard"));
    lblTeleconferenceOptions->setText(tr("Teleconference Options"));
    lblNumber1->setText(tr("  1) Dial Primary Number with Telephone"));
    lblNumber2->setText(tr("  2) Dial Secondary Number with Telephone"));
    lblDialNow->setText(tr("  3) Connect with KN4"));
    btnDialNow->setText(tr("Connect with KN4 Now*"));
    lblDialNowExplain->setText(tr("* No additional charges apply."));
}

void DialogInfo::ShowAndActivate(QWidget* parent)
{
    ShowAndActivateWindow(this, parent);
}

void DialogInfo::on_btnCopyAccessCode_clicked()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setText(editAccessCode->text().trimmed(), QClipboard::Clipboard);
    ShowInfoMessage(tr("Access Code was copied to the clipboard."), this);
}

void DialogInfo::SlotSessionAccessCode(QString strAccessCode)
{
    editAccessCode->setText(strAccessCode);
}

void DialogInfo::SlotSessionTitle(QString strTitle)
{
    editTitle->setText(strTitle);
}

void DialogInfo::SlotSessionDialInNumbers(QString strNumber1, QString strNumber2)
{
    txtNumber1->setText(strNumber1);
    txtNumber2->setText(strNumber2);
}

// The flag is stored first, as UpdateDialNowButton reads the member. The other two values of the
// report play no part here.
void DialogInfo::SlotConnectedData(bool bConnected, bool, bool)
{
    m_dataConnected = bConnected;
    UpdateDialNowButton();
}

void DialogInfo::SlotConnectedVoip(bool bConnected, bool, bool)
{
    m_voiceConnected = bConnected;
    UpdateDialNowButton();
}

// Joining needs a data connection, a voice conference according to m_hasVoice, and no voice
// connection yet. With data connected and m_hasVoice() true the button is enabled;
// SlotConnectedVoip(true) disables it and a later false enables it again. An empty m_hasVoice
// counts as no conference and is not called, since calling an empty std::function throws.
void DialogInfo::UpdateDialNowButton()
{
    btnDialNow->setEnabled(m_dataConnected && m_hasVoice && m_hasVoice() && !m_voiceConnected);
}

// The base class rejects the dialog, which hides it. The object and its connections live on, so
// the fields keep following the session while it is closed.
void DialogInfo::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
}
