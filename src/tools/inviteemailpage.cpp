/*
 * Collects a comma-separated list of guest addresses, checks it and asks Orv to send the
 * invitations. The list passes from the field through the validator to the request, and a copy
 * stays in m_pending until the service answers. While a request is out, the field is read-only and
 * the send button disabled; the reply slot unlocks both. An unsent list keeps the wizard from
 * leaving the page.
 */
#include "tools/invitewizard.h"

#include "api/orv.h"
#include "foundation/dialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString WizardInviteEMail::AddressListPattern()
{
    const QString one = QStringLiteral(
        "[a-zA-Z0-9][\\w\\.-]*[a-zA-Z0-9]@[a-zA-Z0-9][\\w\\.-]*[a-zA-Z0-9]\\.[a-zA-Z][a-zA-Z\\.]*[a-zA-Z]");
    // The one arg() call fills both %1 places. No space may stand beside a comma.
    return QStringLiteral("^%1(,%1)*$").arg(one);
}

WizardInviteEMail::WizardInviteEMail(WizardInvite* wizard)
    : QWizardPage(wizard), m_wizard(wizard), m_validator(QRegularExpression(AddressListPattern()))
{
    auto* layout = new QVBoxLayout(this);
    m_instruction = new QLabel(this);
    m_instruction->setWordWrap(true);
    m_prompt = new QCheckBox(this);
    m_support = new QCheckBox(this);
    m_conference = new QCheckBox(this);
    m_address = new QLineEdit(this);
    m_address->setValidator(&m_validator);
    m_send = new QPushButton(this);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::RichText);
    layout->addWidget(m_instruction);
    layout->addWidget(m_prompt);
    layout->addWidget(m_support);
    layout->addWidget(m_conference);
    auto* row = new QHBoxLayout;
    row->addWidget(m_address, 1);
    row->addWidget(m_send);
    layout->addLayout(row);
    layout->addSpacerItem(WizardInvite::ResultSpacer());
    layout->addWidget(m_message);
    connect(m_send, &QPushButton::clicked, this, &WizardInviteEMail::SlotEmail);
    // textEdited fires for the user's typing only, so clearing the field from code after a success
    // does not wipe the message.
    connect(m_address, &QLineEdit::textEdited, this, &WizardInviteEMail::SlotEdited);
    connect(m_address, &QLineEdit::returnPressed, this, &WizardInviteEMail::SlotEmailReturnPressed);
}

void WizardInviteEMail::initializePage()
{
    setTitle(tr("Invite Others By Email"));
    const QString label = m_wizard->SessionLabel();
    setSubTitle(label.isEmpty()
                    ? tr("Please follow these Instructions")
                    : tr("Please follow these Instructions to Invite Others to the Session %1").arg(label.toHtmlEscaped()));
    // This is real text in the field, not a Qt placeholder, and it would pass the address pattern,
    // so SlotEmail and validatePage compare against it.
    m_placeholder = tr("guest@example.com");
    m_instruction->setText(
        tr("Please enter the guest email addresses (separated by commas) and click <b>Send Email</b>"));
    m_send->setText(tr("Send Email"));
    m_prompt->setText(tr("Prompt guest for name and email"));
    m_support->setText(tr("Provide remote support"));
    m_conference->setText(tr("Use teleconferencing"));
    m_address->setText(m_placeholder);
    // Teleconferencing can be ticked only when the wizard has voice instructions to give.
    const bool voice = !m_wizard->VoiceInstructions().isEmpty();
    m_conference->setChecked(voice);
    m_conference->setEnabled(voice);
    m_prompt->setChecked(true);
}

QString WizardInviteEMail::ShowMessage(const QString& text)
{
    // The label renders rich text, so the message is escaped before it goes into the markup.
    m_message->setText(QStringLiteral("<font color=\"red\"><b>%1</b></font>").arg(text.toHtmlEscaped()));
    return text;
}

// A negative cursor selects the whole field, so that typing replaces it; otherwise the cursor goes
// to that position.
void WizardInviteEMail::Refuse(const QString& text, int cursor)
{
    ShowErrorDialog(ShowMessage(text), this, true);
    m_address->setFocus();
    if (cursor < 0)
        m_address->selectAll();
    else
        m_address->setCursorPosition(cursor);
}

void WizardInviteEMail::SlotEmail()
{
    QString text = m_address->text().trimmed();
    if (text.isEmpty() || text == m_placeholder) {
        Refuse(tr("Please enter one or more e-mail addresses separated by a comma"), -1);
        return;
    }
    int pos = 0;
    const QValidator::State state = m_validator.validate(text, pos);
    if (state != QValidator::Acceptable) {
        // An unfinished list such as "ann@" is Intermediate and puts the cursor at the start; one
        // that no further typing could complete, such as "ann@@", puts it at the end.
        Refuse(tr("Please fix the invalid email address in the list"),
               state == QValidator::Intermediate ? 0 : int(m_address->text().size()));
        return;
    }
    Orv* orv = Orv::Instance();
    const HRESULT sent = orv ? orv->SendEmailInvite(m_wizard->AccessCode(), text, m_prompt->isChecked(),
                                                    m_conference->isChecked(), m_support->isChecked(), this)
                             : E_FAIL;
    // Nothing has been locked yet, so the user can press the button again at once.
    if (FAILED(sent)) {
        ShowMessage(tr("The email invitation could not be sent"));
        return;
    }
    // The field keeps the list until the service has answered: a refused request loses nothing.
    m_pending = text;
    m_send->setEnabled(false);
    m_address->setReadOnly(true);
    ShowMessage(tr("Sending the email invitation..."));
}

void WizardInviteEMail::SlotOrvSendEmailInvite(bool bSuccess)
{
    m_send->setEnabled(true);
    m_address->setReadOnly(false);
    // With no request pending, a reply only unlocks the controls.
    if (m_pending.isEmpty())
        return;
    if (bSuccess) {
        // initializePage can refill the field while the reply is awaited, so only the list that
        // was sent is cleared.
        if (m_address->text().trimmed() == m_pending)
            m_address->clear();
        m_pending.clear();
        ShowMessage(tr("Email invitation was sent"));
        if (QAbstractButton* done = m_wizard->button(QWizard::FinishButton))
            done->setFocus();
        return;
    }
    // The addresses stay in the field for another try.
    m_pending.clear();
    ShowMessage(tr("The email invitation could not be sent, please try again"));
}

// Returning false holds the wizard on this page, also while a request is unanswered, because the
// field still has its list.
bool WizardInviteEMail::validatePage()
{
    const QString text = m_address->text().trimmed();
    if (!text.isEmpty() && text != m_placeholder) {
        ShowMessage(tr("Error:  Please send email first or cancel"));
        return false;
    }
    return true;
}

void WizardInviteEMail::SlotEdited()
{
    m_message->clear();
}

void WizardInviteEMail::SlotEmailReturnPressed()
{
    // Enter only moves the focus to the button; it does not send.
    m_send->setFocus(Qt::OtherFocusReason);
}
