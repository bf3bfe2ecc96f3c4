/*
 * Runs an invitation wizard whose pages share one access code and one session label, both held by
 * the wizard object. The select page changes them through SetSession, and the pages for each way
 * of inviting read them back in initializePage, so they show the choice made before they were
 * entered. Session data and join addresses come from the InviteHost callbacks, each tested before
 * its call because calling an empty std::function throws. Host text is escaped on its way into
 * rich-text labels, while the clipboard gets it unescaped.
 */
#include "tools/invitewizard.h"

#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/utils.h"
#include "foundation/zbelided.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How many characters of a session's name the wizard makes room for.
constexpr int kNameCharacters = 40;

} // namespace

WizardInvite::WizardInvite(QWidget* parent, const InviteHost& host, const QString& accessCode,
                           const QString& sessionLabel)
    : QWizard(parent), m_host(host), m_accessCode(accessCode), m_sessionLabel(sessionLabel)
{
    // The select page is given the caller's code even when the running session replaces
    // m_accessCode below; its initializePage asks the host for the running code itself.
    const QString givenCode = accessCode;
    if (InSession() && m_host.runningSession) {
        const InviteSession running = m_host.runningSession();
        m_accessCode = running.code;
        m_sessionLabel = LabelFor(running.title, running.code);
    }
    m_select = new WizardInviteSelect(givenCode, this);
    m_phone = new WizardInvitePhone(this);
    m_im = new WizardInviteIM(this);
    m_email = new WizardInviteEMail(this);
    setPage(PageSelect, m_select);
    setPage(PagePhone, m_phone);
    setPage(PageIM, m_im);
    setPage(PageEMail, m_email);
    setStartId(PageSelect);
    // The subtitles carry the session's name escaped for rich text; left to guess the format, a
    // subtitle without tags would show the escapes themselves.
    setSubTitleFormat(Qt::RichText);
    // Needs all four pages to exist, and must come before the select page is initialized, which
    // copies m_placeholder into the first row of its list.
    RetranslateUi();
    ShowAndActivate(nullptr);
}

QString WizardInvite::LabelFor(const QString& title, const QString& code)
{
    // The title is the service's and may be of any length: elided, the subtitles that name it
    // keep the wizard within the screen.
    const QString shown = ElidedName(title, QFontMetrics(QApplication::font()), kNameCharacters);
    // The two-argument arg() fills both places in one pass, so a title that itself contains "%2"
    // is not expanded again. Title Demo with code 123 gives "Demo" (123).
    return QStringLiteral("\"%1\" (%2)").arg(shown, code);
}

QSpacerItem* WizardInvite::ResultSpacer()
{
    // Ignored lets the item shrink, so its minimum height is 0 despite the hint of 10000. The
    // layout it is added to takes ownership.
    return new QSpacerItem(1, 10000, QSizePolicy::Minimum, QSizePolicy::Ignored);
}

void WizardInvite::ShowAndActivate(QWidget* parent)
{
    ShowAndActivateWindow(this, parent);
}

// The pages for each way of inviting set all their texts in initializePage, so calling it again
// translates them. The select page has a separate method, because its initializePage would also
// rebuild the list and reset the selection.
void WizardInvite::RetranslateUi()
{
    setWindowTitle(tr("Invite Wizard"));
    setButtonText(QWizard::FinishButton, tr("Done"));
    m_select->RetranslateUi();
    m_phone->initializePage();
    m_im->initializePage();
    m_email->initializePage();
}

void WizardInvite::SetSession(const QString& accessCode)
{
    m_accessCode = accessCode;
    InviteSession planned;
    // The planned session is read only when the host reports a match; otherwise the label stays as
    // it was, though the code has already changed.
    if (m_host.findPlanned && m_host.findPlanned(accessCode, planned))
        m_sessionLabel = LabelFor(planned.title, planned.code);
}

// Asks the host afresh on each call and keeps the answer in m_details. A running session wins over
// a planned one. For a planned session only the dial-in fields are filled, and with no match all
// fields stay empty, which VoiceInstructions takes as no teleconference.
InviteSession WizardInvite::SessionDetails()
{
    if (InSession() && m_host.runningSession) {
        m_details = m_host.runningSession();
        return m_details;
    }
    InviteSession planned;
    InviteSession details;
    if (m_host.findPlanned && m_host.findPlanned(m_accessCode, planned)) {
        details.cvn = planned.cvn;
        // Without a guest code of its own, a planned session uses its access code as the PIN.
        details.guestCode = planned.guestCode.isEmpty() ? m_accessCode : planned.guestCode;
    }
    m_details = details;
    return m_details;
}

// An empty result means that the session has no dial-in numbers; callers test for it to leave out
// the voice part. The bold tags are there in both forms, and escaped affects only the inserted
// values.
QString WizardInvite::VoiceInstructions(bool escaped)
{
    const InviteSession details = SessionDetails();
    if (details.cvn.isEmpty())
        return QString();
    return tr("For voice teleconferencing, please dial <b>%1</b> and enter PIN: <b>%2</b>")
        .arg(escaped ? details.cvn.toHtmlEscaped() : details.cvn,
             escaped ? details.guestCode.toHtmlEscaped() : details.guestCode);
}

QString WizardInvite::JoinUrl(bool prompt, bool support) const
{
    return m_host.joinUrl ? m_host.joinUrl(prompt, support, m_accessCode) : QString();
}

void WizardInvite::CopyToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Only these spellings of the break and bold tags are turned into plain text. Entities such as
    // &amp; are not decoded, so callers must pass unescaped values.
    QString plain = text;
    plain.replace(QStringLiteral("<br/>"), QStringLiteral("\n"));
    plain.replace(QStringLiteral("<br />"), QStringLiteral("\n"));
    plain.remove(QStringLiteral("<b>"));
    plain.remove(QStringLiteral("</b>"));
    clipboard->setText(plain, QClipboard::Clipboard);
}

// The current page can keep the wizard open by returning false from validatePage.
void WizardInvite::accept()
{
    if (currentPage() && !currentPage()->validatePage())
        return;
    QWizard::accept();
}

namespace {

// The subtitle of a page: the session label is the service's text, so it is escaped.
QString Subtitle(const QString& withSession, const QString& without, const QString& label)
{
    // The label is escaped before it is inserted, since the result goes into a rich-text subtitle:
    // "Demo" (123) becomes &quot;Demo&quot; (123).
    return label.isEmpty() ? without : withSession.arg(label.toHtmlEscaped());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Select page

WizardInviteSelect::WizardInviteSelect(const QString& accessCode, WizardInvite* wizard)
    : QWizardPage(wizard), m_wizard(wizard), m_accessCode(accessCode)
{
    // Made in the order of the page, which is the order Tab follows: the session, then how.
    m_combo = new ZbNameComboBox(kNameCharacters, this);
    m_group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_radio[i] = new QRadioButton(this);
        // The ids run from 1 to 3 and are what nextId switches on; checkedId() gives -1 when no
        // button is checked.
        m_group->addButton(m_radio[i], i + 1);
    }
    m_caption = new QLabel(this);
    m_caption->setBuddy(m_combo);
    m_list = new QStandardItemModel(0, 2, this);
    // currentIndexChanged also fires when code changes the index, whereas activated fires only on
    // a user's choice, even if the same row is picked again. The first updates the session, the
    // second the Next button.
    connect(m_combo, &QComboBox::currentIndexChanged, this, &WizardInviteSelect::SlotSelectedSessionChanged);
    connect(m_combo, &QComboBox::activated, this, &WizardInviteSelect::SlotComboBoxSelect);
    connect(m_group, &QButtonGroup::buttonClicked, this, &WizardInviteSelect::CheckNextButton, Qt::QueuedConnection);
}

void WizardInviteSelect::RetranslateUi()
{
    setTitle(tr("Invite Others"));
    m_placeholder = tr("Select...");
    // Row 0 is the placeholder, but it exists only once initializePage has filled the list.
    if (m_list->rowCount() > 0 && m_list->item(0, 0))
        m_list->item(0, 0)->setText(m_placeholder);
    setSubTitle(Subtitle(tr("How would You like to Invite Others to the Session %1"),
                         tr("How would You like to Invite Others"), m_wizard->SessionLabel()));
    m_radio[0]->setText(tr("Invite Someone over the &Telephone"));
    m_radio[1]->setText(tr("Invite Someone by &Instant Messenger"));
    m_radio[2]->setText(tr("Invite Someone by &Email"));
    m_caption->setText(tr("Available Sessions:"));
    NameByLabel(m_combo, m_caption->text());
}

void WizardInviteSelect::initializePage()
{
    // The page can be initialized more than once, but a widget takes only one layout, so this part
    // runs a single time.
    if (!m_laidOut) {
        auto* layout = new QVBoxLayout(this);
        auto* row = new QHBoxLayout;
        row->addWidget(m_caption);
        row->addWidget(m_combo, 1);
        layout->addLayout(row);
        layout->addWidget(new QLabel(this));
        for (QRadioButton* radio : m_radio)
            layout->addWidget(radio);
        m_laidOut = true;
    }
    if (m_wizard->InSession() && m_wizard->Host().runningSession)
        m_accessCode = m_wizard->Host().runningSession().code;

    // setModel and setCurrentIndex below would otherwise emit currentIndexChanged and could switch
    // the wizard's session while the list is still being filled. The block lasts until the method
    // returns.
    const QSignalBlocker block(m_combo);
    m_list->clear();
    // clear() drops the columns as well as the rows.
    m_list->setColumnCount(2);
    auto* placeholder = new QStandardItem(m_placeholder);
    placeholder->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // The placeholder's code cell is empty, which is how TakeRow knows to ignore this row.
    m_list->appendRow({placeholder, new QStandardItem()});
    int matched = -1;
    QAbstractItemModel* source = m_wizard->Host().plannedModel ? m_wizard->Host().plannedModel() : nullptr;
    const int n = source ? source->rowCount() : 0;
    for (int r = 0; r < n; ++r) {
        const QModelIndex name = source->index(r, 1);
        const QString code = source->index(r, 2).data(Qt::DisplayRole).toString();
        auto* first = new QStandardItem(name.data(Qt::DisplayRole).toString());
        first->setIcon(name.data(Qt::DecorationRole).value<QIcon>());
        first->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        auto* second = new QStandardItem(code);
        second->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        m_list->appendRow({first, second});
        if (!m_accessCode.isEmpty() && code == m_accessCode)
            matched = r + 1;
    }
    m_combo->setModel(m_list);
    m_combo->setMaxVisibleItems(n + 1);
    m_combo->setIconSize(QSize(12, 12));
    for (QRadioButton* radio : m_radio)
        radio->setEnabled(true);
    m_radio[0]->setChecked(true);
    if (!m_accessCode.isEmpty() && matched > 0) {
        m_combo->setCurrentIndex(matched);
        m_nextEnabled = true;
    } else {
        m_combo->setCurrentIndex(0);
        m_nextEnabled = false;
    }
    // QWizard sets the Next button itself when it enters a page, and this page counts as complete
    // by default. Applying m_nextEnabled a little later lets the page's own state prevail.
    QTimer::singleShot(250, this, &WizardInviteSelect::SlotFixGui);
}

void WizardInviteSelect::SlotFixGui()
{
    if (QAbstractButton* next = m_wizard->button(QWizard::NextButton))
        next->setEnabled(m_nextEnabled);
}

void WizardInviteSelect::SlotComboBoxSelect(int iIndex)
{
    m_lastActivated = iIndex;
    CheckNextButton();
}

void WizardInviteSelect::CheckNextButton()
{
    m_nextEnabled = m_lastActivated > 0 && m_combo->currentIndex() > 0;
    SlotFixGui();
    // Applied a second time shortly after, in case the wizard updates its buttons in between.
    QTimer::singleShot(10, this, &WizardInviteSelect::SlotFixGui);
}

// Makes the session in this list row the wizard's current one. A negative row (no selection) and a
// row without a code change nothing. With storeCode the page also remembers the code, which
// initializePage uses to preselect a row. SetSession must come before RetranslateUi, as the
// subtitle is built from the new label.
void WizardInviteSelect::TakeRow(int row, bool storeCode)
{
    if (row < 0)
        return;
    const QString code = m_list->index(row, 1).data(Qt::DisplayRole).toString();
    if (code.isEmpty())
        return;
    if (storeCode)
        m_accessCode = code;
    m_wizard->SetSession(code);
    RetranslateUi();
}

void WizardInviteSelect::SlotSelectedSessionChanged(int iIndex)
{
    // Changes made while the box is not on screen are not a user's choice and must not switch the
    // session.
    if (!m_combo->isVisible())
        return;
    TakeRow(iIndex >= 0 ? iIndex : m_combo->currentIndex(), true);
}

bool WizardInviteSelect::validatePage()
{
    // Takes the row once more on leaving the page, because a row preselected by initializePage
    // raised no signal and so has not reached the wizard yet.
    TakeRow(m_combo->currentIndex(), false);
    return true;
}

int WizardInviteSelect::nextId() const
{
    switch (m_group->checkedId()) {
    case 1:
        return WizardInvite::PagePhone;
    case 2:
        return WizardInvite::PageIM;
    case 3:
        return WizardInvite::PageEMail;
    default:
        return QWizardPage::nextId();
    }
}

// ---------------------------------------------------------------------------------------------
// Telephone page

WizardInvitePhone::WizardInvitePhone(WizardInvite* wizard)
    : QWizardPage(wizard), m_wizard(wizard)
{
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::RichText);
    m_label->setWordWrap(true);
    m_label->setOpenExternalLinks(true);
    layout->addWidget(m_label);
}

void WizardInvitePhone::initializePage()
{
    setTitle(tr("Invite Others By Telephone"));
    setSubTitle(Subtitle(tr("Please follow these Instructions to Invite Others to the Session %1"),
                         tr("Please follow these Instructions"), m_wizard->SessionLabel()));
    QString voice = m_wizard->VoiceInstructions(true);
    // Wrapped only when there is text, so that a session without dial-in numbers shows no empty
    // numbered step.
    if (!voice.isEmpty())
        voice = QStringLiteral("<li><p>%1</p></li>").arg(voice);
    m_label->setText(
        tr("Please ask your guests to:<ol><li><p>Open their web browser and go to <a href=\"%1\">%1</a></p></li>"
           "<li><p>Now Click on \"Join a Session\"</p></li><li><p>Enter the Access Code: <b>%2</b></p></li>"
           "<li><p>Enter their Name as they would like it to show in the Participant List and Email Address</p>"
           "</li><li><p>Check \"Remember Me\" if they want to avoid retyping this information in future</p></li>"
           "<li><p>Now Click on the \"Join\" or \"Get Remote Support\" button to connect to your Session</p></li>"
           "%3</ol>")
            .arg(m_wizard->Host().publicSite.toHtmlEscaped(), m_wizard->AccessCode().toHtmlEscaped(), voice));
}

// ---------------------------------------------------------------------------------------------
// Instant-messenger page

WizardInviteIM::WizardInviteIM(WizardInvite* wizard)
    : QWizardPage(wizard), m_wizard(wizard)
{
    auto* layout = new QVBoxLayout(this);
    m_instruction = new QLabel(this);
    m_instruction->setWordWrap(true);
    m_prompt = new QCheckBox(this);
    m_support = new QCheckBox(this);
    m_conference = new QCheckBox(this);
    m_result = new QLabel(this);
    m_result->setWordWrap(true);
    m_result->setTextFormat(Qt::RichText);
    layout->addWidget(m_instruction);
    layout->addWidget(m_prompt);
    layout->addWidget(m_support);
    layout->addWidget(m_conference);
    layout->addSpacerItem(WizardInvite::ResultSpacer());
    layout->addWidget(m_result);
    // clicked, unlike toggled, is not emitted by setChecked, so initializePage can set the boxes
    // without rebuilding the message each time and calls SlotClicked once at the end.
    for (QCheckBox* box : {m_prompt, m_support, m_conference})
        connect(box, &QCheckBox::clicked, this, &WizardInviteIM::SlotClicked);
}

void WizardInviteIM::initializePage()
{
    setTitle(tr("Invite Others By Instant Messenger"));
    setSubTitle(Subtitle(tr("Please follow these Instructions to Invite Others to the Session %1"),
                         tr("Please follow these Instructions"), m_wizard->SessionLabel()));
    m_instruction->setText(
        tr("Open your Instant Messenger and PASTE the <b>Invite Message</b> from your clipboard."));
    m_prompt->setText(tr("Prompt guest for name and email"));
    m_support->setText(tr("Provide remote support"));
    m_conference->setText(tr("Use teleconferencing"));
    // Teleconferencing can be chosen only when the session has dial-in numbers, and is then
    // preselected.
    const bool voice = !m_wizard->VoiceInstructions().isEmpty();
    m_conference->setEnabled(voice);
    m_conference->setChecked(voice);
    m_prompt->setChecked(true);
    m_support->setChecked(false);
    SlotClicked();
}

// Builds the message twice from the same boxes: unescaped for the clipboard, escaped for the
// label. With address U, number 555 and PIN 42, the clipboard gets "Please join me at U", a line
// break, then the sentence with 555 and 42, without bold tags.
void WizardInviteIM::SlotClicked()
{
    const bool prompt = m_prompt->isChecked();
    const bool support = m_support->isChecked();
    const QString url = m_wizard->JoinUrl(prompt, support);
    // With the box unchecked this is a single blank, which is not empty, so a line break still
    // follows the address. Only a checked box with no voice text leaves the break out.
    QString second = m_conference->isChecked() ? m_wizard->VoiceInstructions() : QStringLiteral(" ");
    if (!second.isEmpty())
        second = QStringLiteral("<br />%1").arg(second);
    const QString message = tr("Please join me at %1%2").arg(url, second);
    // The label shows rich text: our own line break and bold marks stay, while the address and
    // the service's dial-in texts are escaped so that they show exactly as they are.
    QString shownSecond = m_conference->isChecked() ? m_wizard->VoiceInstructions(true) : QStringLiteral(" ");
    if (!shownSecond.isEmpty())
        shownSecond = QStringLiteral("<br />%1").arg(shownSecond);
    // The sentence is escaped before the values go in; escaping afterwards would turn the line
    // break and bold tags into visible text. The place markers pass through escaping unchanged.
    const QString shown = tr("Please join me at %1%2").toHtmlEscaped().arg(url.toHtmlEscaped(), shownSecond);
    m_result->setText(tr("<b>Invite Message</b> is already in your clipboard:<br />%1").arg(shown));
    WizardInvite::CopyToClipboard(message);
}
