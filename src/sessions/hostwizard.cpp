/*
 * Fills the host wizard's single page and, on "Host Now", hands the chosen code to the host's dial
 * routine. The page mirrors the planned-session model in its own list, where row 0 means no
 * session and source row r sits at row r + 1. Selection changes, model changes and the final check
 * all run SlotSelectedSessionChanged, which writes the code and both check boxes into the wizard's
 * fields and refreshes the details. accept() relies on that: it validates first, then reads the
 * fields. The Finish button is governed separately, by m_hostEnabled.
 */
#include "foundation/utils.h"
#include "sessions/hostwizard.h"

#include "api/orv.h"
#include "foundation/accessibility.h"
#include "foundation/dialogs.h"
#include "foundation/pref.h"
#include "foundation/zbelided.h"
#include "session/zblistmodel.h"
#include "sessions/sessionhost.h"
#include "sessions/sessiontext.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTimer>

namespace {

constexpr int kCreateButton = QWizard::CustomButton1; // 6
constexpr int kEditButton = QWizard::CustomButton2;   // 7

// The position in this array is the grid row, and the same number indexes m_captions and
// m_details. Moving an entry therefore means changing the skipped rows in the page's constructor
// and the fixed indexes in SlotSelectedSessionChanged and RetranslateUi as well.
const char* const kCaptions[12] = {
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Available Sessions:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Access Code:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Dial using VoIP:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Start sharing immediately:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Guests will see participant list:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Guests can public chat:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Guest-to-Guest private chat:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Mute Guests when they Join:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Guests can UnMute themselves:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Voice dial-in number:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Moderator access code:"),
    QT_TRANSLATE_NOOP("WizardHostSessionPage1", "Guest access code:"),
};

// How many characters of a session's name, code or number the page makes room for.
constexpr int kNameCharacters = 40;

// A free function has no tr() of its own, so the page's translation context is named explicitly.
QString YesNo(bool on)
{
    return on ? QCoreApplication::translate("WizardHostSessionPage1", "Yes")
              : QCoreApplication::translate("WizardHostSessionPage1", "No");
}

} // namespace

// ---- WizardHostSession

WizardHostSession::WizardHostSession(ISessionHost* host, QWidget* parent)
    : QWizard(parent)
    , m_host(host)
{
    setObjectName(QStringLiteral("WizardHostSession"));
    // The page's constructor already writes into m_accessCode, m_voip and m_share. That works
    // because the wizard's members are initialised before this body runs.
    m_page = new WizardHostSessionPage1(host, this);
    addPage(m_page);
    // The captions are created without text, so this has to come after the page exists and before
    // the wizard is used.
    RetranslateUi();
    ShowAndActivate(nullptr);
    setMinimumSize(500, 400);
}

WizardHostSession::~WizardHostSession() = default;

void WizardHostSession::ShowAndActivate(QWidget* parent)
{
    ShowAndActivateWindow(this, parent);
}

void WizardHostSession::RetranslateUi()
{
    setButtonText(QWizard::FinishButton, tr("Host Now"));
    setWindowTitle(tr("Host A Session Wizard"));
    m_page->RetranslateUi();
}

void WizardHostSession::accept()
{
    // validatePage() also copies the controls into m_accessCode, m_voip and m_share, so the
    // preference and the call below use what the boxes show at this moment.
    if (!currentPage() || !currentPage()->validatePage())
        return;
    QWizard::accept();
    Pref::SetValue(QStringLiteral("pref_autoShare"), m_share, true, -1, false);
    if (m_host)
        m_host->DialNumber(m_accessCode, m_voip, true, true);
}

// Cancelling neither stores the sharing preference nor dials.
void WizardHostSession::reject()
{
    QDialog::reject();
}

// ---- WizardHostSessionPage1

WizardHostSessionPage1::WizardHostSessionPage1(ISessionHost* host, WizardHostSession* wizard)
    : QWizardPage(wizard)
    , m_host(host)
    , m_wizard(wizard)
{
    // Without a host there is no source, and the list then holds only its "Select..." row. The
    // pointer is a QPointer, so it turns null if the model is destroyed before the page.
    m_source = host ? host->GetPlannedSessionModel() : nullptr;
    // Column 0 holds the name and icon the combo shows, column 1 the access code. The model gets
    // no parent here and is deleted in the destructor.
    m_list = new ZbListModel(2, Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    m_combo = new ZbNameComboBox(kNameCharacters, this);
    m_combo->setObjectName(QStringLiteral("cmbSessions"));
    // Needs the combo to exist, since it also sets the length of the drop-down.
    CopySessions();
    m_combo->setModel(m_list);
    m_combo->setIconSize(QSize(12, 12));

    auto* grid = new QGridLayout(this);
    for (int row = 0; row < 12; ++row) {
        m_captions[row] = new QLabel(this);
        grid->addWidget(m_captions[row], row, 0);
        // These rows hold the combo and the two check boxes. Their m_details entries stay null, so
        // Detail() returns null for them.
        if (row == 0 || row == 2 || row == 3)
            continue;
        // Session names, codes and numbers come from the service: never read as markup, and
        // elided rather than widening the wizard.
        m_details[row] = new ZbElidedLabel(Qt::ElideRight, kNameCharacters, this);
        grid->addWidget(m_details[row], row, 1);
    }
    m_captions[0]->setBuddy(m_combo);
    grid->addWidget(m_combo, 0, 1);
    m_voip = new QCheckBox(QStringLiteral(" "), this);
    m_voip->setObjectName(QStringLiteral("chkVoip"));
    grid->addWidget(m_voip, 2, 1);
    m_share = new QCheckBox(this);
    m_share->setObjectName(QStringLiteral("chkShare"));
    m_share->setChecked(Pref::GetBool(QStringLiteral("pref_autoShare"), true));
    grid->addWidget(m_share, 3, 1);

    // currentIndexChanged also fires when the program moves the selection, while activated fires
    // only for the user's choice. Hence the details follow both, but only a choice by the user can
    // enable "Host Now".
    connect(m_combo, SIGNAL(currentIndexChanged(int)), this, SLOT(SlotSelectedSessionChanged(int)));
    connect(m_combo, SIGNAL(activated(int)), this, SLOT(SlotComboBoxSelect(int)));
    if (m_source) {
        connect(m_source, SIGNAL(rowsInserted(QModelIndex,int,int)), this, SLOT(SlotRowsInserted(QModelIndex,int,int)));
        connect(m_source, SIGNAL(dataChanged(QModelIndex,QModelIndex,QList<int>)), this, SLOT(SlotDataChanged()));
        // Removed rows and resets are followed too: a deleted session must leave the list, so
        // that it can no longer be chosen and dialled.
        connect(m_source, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(SlotRebuild()));
        connect(m_source, SIGNAL(modelReset()), this, SLOT(SlotRebuild()));
        // Sorting the source moves its rows without inserting or removing any, which would break
        // the fixed offset of one between the two lists.
        connect(m_source, SIGNAL(layoutChanged()), this, SLOT(SlotRebuild()));
    }
    SlotSelectedSessionChanged(-1);
    // The page is not yet part of the wizard here, so wizard() is null. The delayed call finds the
    // Finish button once addPage() has run.
    QTimer::singleShot(10, this, &WizardHostSessionPage1::SlotFixGui);
}

WizardHostSessionPage1::~WizardHostSessionPage1()
{
    // The wizard part of this page's owner is gone already: nothing may reach it any more.
    disconnect(m_combo, nullptr, this, nullptr);
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    // The combo gets an empty model of its own first, so that it never refers to the deleted list.
    m_combo->setModel(new QStandardItemModel(m_combo));
    delete m_list;
}

QLabel* WizardHostSessionPage1::Detail(int row) const
{
    return row >= 0 && row < 12 ? m_details[row] : nullptr;
}

// Overwrites rows in place and only ever adds missing ones, so the combo's current row survives.
// With 3 sessions and a list of 1 row, 3 rows are added to make 4. Surplus rows are left for
// SlotRebuild to remove.
void WizardHostSessionPage1::CopySessions()
{
    const int n = m_source ? m_source->rowCount() : 0;
    if (m_list->rowCount() == 0)
        m_list->insertRow(0);
    m_list->setData(m_list->index(0, 0), tr("Select..."));
    if (m_list->rowCount() < n + 1)
        m_list->insertRows(m_list->rowCount(), n + 1 - m_list->rowCount());
    for (int r = 0; r < n; ++r) {
        const QModelIndex name = m_source->index(r, 1);
        m_list->setData(m_list->index(r + 1, 0), m_source->data(name, Qt::DisplayRole), Qt::DisplayRole);
        m_list->setData(m_list->index(r + 1, 0), m_source->data(name, Qt::DecorationRole), Qt::DecorationRole);
        m_list->setData(m_list->index(r + 1, 1), m_source->data(m_source->index(r, 2), Qt::DisplayRole));
    }
    m_combo->setMaxVisibleItems(n + 1);
}

void WizardHostSessionPage1::SlotRowsInserted(const QModelIndex& parent, int start, int end)
{
    if (parent.isValid())
        return;
    // Shifted by one for the "Select..." row: source rows 2 to 3 become list rows 3 to 4. They are
    // blank until SlotDataChanged copies their texts.
    m_list->insertRows(start + 1, end - start + 1);
    m_combo->setCurrentIndex(start + 1);
}

void WizardHostSessionPage1::SlotDataChanged()
{
    CopySessions();
}

void WizardHostSessionPage1::SlotRebuild()
{
    // The list is made again from the source; the chosen session stays chosen while it exists.
    // A row the program made current before its texts arrived keeps its place.
    const int before = m_combo->currentIndex();
    // The access code identifies the session, because its row number may have changed: when source
    // row 0 is deleted, a session at list row 3 is found again at row 2.
    const QString chosen = m_list->data(m_list->index(before, 1)).toString();
    // Trimming and refilling could move the combo through passing rows. Its signals are held back,
    // and the slot is called once by hand at the end.
    const QSignalBlocker block(m_combo);
    const int n = m_source ? m_source->rowCount() : 0;
    // CopySessions never shrinks the list. Going from 5 sessions to 3 leaves 6 rows where 4 are
    // needed, so 2 are removed starting at row 4.
    if (m_list->rowCount() > n + 1)
        m_list->removeRows(n + 1, m_list->rowCount() - n - 1);
    CopySessions();
    // A row without a code keeps its number if it still exists. A coded session starts from 0 and
    // stays there when the search below does not find it, which also disables "Host Now".
    int current = chosen.isEmpty() && before <= n ? qMax(before, 0) : 0;
    for (int r = 1; !chosen.isEmpty() && r < m_list->rowCount(); ++r) {
        if (m_list->data(m_list->index(r, 1)).toString() == chosen) {
            current = r;
            break;
        }
    }
    m_combo->setCurrentIndex(current);
    if (current == 0) {
        m_hostEnabled = false;
        SlotFixGui();
    }
    SlotSelectedSessionChanged(current);
}

// Pass -1 for the combo's current row. The wizard's fields are written before the lookup, so they
// are up to date even when no session is found.
void WizardHostSessionPage1::SlotSelectedSessionChanged(int idx)
{
    const int row = idx == -1 ? m_combo->currentIndex() : idx;
    const QString code = row > 0 ? m_list->data(m_list->index(row, 1)).toString() : QString();
    // A ticked but disabled box counts as no VoIP.
    m_wizard->m_voip = m_voip->isChecked() && m_voip->isEnabled();
    m_wizard->m_share = m_share->isChecked();
    m_wizard->m_accessCode = code;
    m_details[1]->setText(code);

    CPlannedSession s;
    if (!m_host || FAILED(m_host->FindPlannedSession(code, s)))
        return;
    m_details[9]->setText(s.dialInText);
    m_details[11]->setText(s.guestCodeText);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the code text is not
    // replaced.
    m_details[10]->setText(s.moderatorPinText.isEmpty()
                               ? s.moderatorCodeText
                               : tr("%1 with PIN %2").arg(s.moderatorCodeText, s.moderatorPinText));
    const CAccountInfo account = Orv::Instance() ? Orv::Instance()->GetAccount() : CAccountInfo();
    // The account must allow VoIP, and the session must offer either VoIP or a dial-in; a session
    // with only a dial-in still qualifies.
    const bool possible = account.voipEnabled && (s.voip || s.dialInAvailable);
    m_voip->setEnabled(possible);
    m_voip->setText(possible ? QStringLiteral(" ") : tr("  (VoIP not available)"));
    // Ticked once, for the first session found. Later selections leave the user's choice alone.
    if (!m_detailsShown) {
        m_detailsShown = true;
        m_voip->setChecked(true);
    }
    m_details[4]->setText(YesNo(s.guestsSeeParticipants));
    m_details[5]->setText(YesNo(s.guestsPublicChat));
    m_details[6]->setText(YesNo(s.guestsPrivateChat));
    // The match is case-sensitive: "m" gives Yes, "M" gives No.
    m_details[7]->setText(YesNo(s.voiceOptions.contains(QLatin1Char('m'), Qt::CaseSensitive)));
    m_details[8]->setText(YesNo(s.unmuteSelf));
}

void WizardHostSessionPage1::SlotComboBoxSelect(int iIndex)
{
    m_hostEnabled = iIndex > 0;
    QTimer::singleShot(10, this, &WizardHostSessionPage1::SlotFixGui);
}

void WizardHostSessionPage1::SlotFixGui()
{
    QWizard* owner = wizard();
    if (QAbstractButton* finish = owner ? owner->button(QWizard::FinishButton) : nullptr)
        finish->setEnabled(m_hostEnabled);
}

void WizardHostSessionPage1::setVisible(bool visible)
{
    QWizardPage::setVisible(visible);
    // Reached through the plain wizard: the page is also hidden while the wizard is destroyed.
    QWizard* owner = wizard();
    if (!owner)
        return;
    if (visible) {
        owner->setOption(QWizard::HaveCustomButton1, true);
        owner->setOption(QWizard::HaveCustomButton2, !m_combo->currentText().isEmpty());
        owner->setButtonText(QWizard::CustomButton1, tr("Create Session"));
        owner->setButtonText(QWizard::CustomButton2, tr("Edit Session"));
        // A second show without a hide between must not connect again, or one click would run
        // SlotCustomButton twice.
        if (!m_buttonsConnected)
            connect(owner, SIGNAL(customButtonClicked(int)), this, SLOT(SlotCustomButton(int)));
        m_buttonsConnected = true;
    } else {
        owner->setOption(QWizard::HaveCustomButton1, false);
        owner->setOption(QWizard::HaveCustomButton2, false);
        disconnect(owner, SIGNAL(customButtonClicked(int)), this, SLOT(SlotCustomButton(int)));
        m_buttonsConnected = false;
    }
}

void WizardHostSessionPage1::SlotCustomButton(int button)
{
    if (!m_host)
        return;
    if (button == kCreateButton) {
        // Nothing is added here: a new session reaches the list through the source model's
        // signals.
        m_host->EditPlannedSession(this);
    } else if (button == kEditButton) {
        const int row = m_combo->currentIndex();
        const QString code = m_list->data(m_list->index(row, 1)).toString();
        CPlannedSession s;
        if (FAILED(m_host->FindPlannedSession(code, s)))
            return;
        m_host->EditPlannedSession(s, this);
        // Looks the session up again through the host, so the details show what the host now holds
        // and not the edited copy.
        SlotSelectedSessionChanged(row);
    }
}

bool WizardHostSessionPage1::validatePage()
{
    // Refreshes the wizard's fields for accept(). Which row is chosen is not examined here; that
    // is left to m_hostEnabled and the Finish button.
    SlotSelectedSessionChanged(-1);
    CopySessions();
    if (!m_combo->currentText().isEmpty())
        return true;
    ShowErrorDialog(tr("Please create a new session first"), this, true);
    return false;
}

void WizardHostSessionPage1::RetranslateUi()
{
    setTitle(tr("Host A Session"));
    setSubTitle(tr("Selected Planned Session or Create New Session"));
    for (int row = 0; row < 12; ++row)
        m_captions[row]->setText(tr(kCaptions[row]));
    // The entry that stands for no session, which a language change left in the first language.
    m_list->setData(m_list->index(0, 0), tr("Select..."));
    // The check boxes have no words of their own: read by the captions beside them.
    NameByLabel(m_voip, m_captions[2]->text());
    // The names are taken from the captions, so this must follow the loop that translates them.
    NameByLabel(m_share, m_captions[3]->text());
    NameByLabel(m_combo, m_captions[0]->text());
    if (isVisible()) {
        m_wizard->setButtonText(QWizard::CustomButton1, tr("Create Session"));
        m_wizard->setButtonText(QWizard::CustomButton2, tr("Edit Session"));
    }
}
