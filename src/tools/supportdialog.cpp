#include "tools/supportdialog.h"

#include "api/orv.h"
#include "api/orvsetup.h"
#include "foundation/dialogs.h"
#include "foundation/skin.h"
#include "foundation/utils.h"
#include "foundation/zbelided.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// How many characters of the account's description the dialog makes room for.
constexpr int kSupportAccountCharacters = 60;
// The request type that asks support to answer by e-mail (the client's preset choice).
constexpr int kEmailAnswerType = 4;
} // namespace

namespace supportui {

QString VersionLine(const QString& format)
{
    Skin* skin = Skin::Instance();
    const QString product = skin ? skin->Current().product : QString();
    const QString brand = skin ? skin->BrandName(Skin::FileSkinName()) : OrvSetup::BrandName(Skin::FileSkinName());
    return format.arg(product, OrvSetup::GetVersion(), brand, Skin::EditionRoleName());
}

QString SupportLink()
{
    QString url;
    if (Orv* orv = Orv::Instance())
        orv->GetWebServerUrl(url);
    const QString escaped = url.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1/support\">%1/support</a>").arg(escaped);
}

QString PlainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace supportui

DialogSupport::DialogSupport(QWidget* parent)
    : QDialog(parent), m_orv(Orv::Instance())
{
    if (m_orv)
        m_account = m_orv->GetAccount();

    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    resize(669, 502);
    setMinimumSize(450, 450);

    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* logo = new QLabel(this);
    logo->setFixedSize(32, 32);
    logo->setPixmap(QPixmap(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    m_lblVersion = new QLabel(this);
    // The version line and the account come partly from settings and the service: plain text.
    m_lblVersion->setTextFormat(Qt::PlainText);
    head->addWidget(logo);
    head->addWidget(m_lblVersion, 1);
    top->addLayout(head);

    m_groupAccount = new QGroupBox(this);
    auto* accountLayout = new QVBoxLayout(m_groupAccount);
    // The account description carries names from the service: plain text, elided where long.
    m_lblAccountType = new ZbElidedLabel(Qt::ElideRight, kSupportAccountCharacters, m_groupAccount);
    m_lblAccountType->setFrameShape(QFrame::NoFrame);
    m_lblAccountType->setLineWidth(0);
    m_lblAccountType->setMargin(2);
    accountLayout->addWidget(m_lblAccountType);
    top->addWidget(m_groupAccount);

    m_groupRequest = new QGroupBox(this);
    auto* requestLayout = new QVBoxLayout(m_groupRequest);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_lblSubject = new QLabel(m_groupRequest);
    m_textSubject = new QLineEdit(m_groupRequest);
    m_lblDetails = new QLabel(m_groupRequest);
    m_textDetails = new QPlainTextEdit(m_groupRequest);
    // A request's text needs no tab character: Tab goes on to the e-mail field, as in a form.
    m_textDetails->setTabChangesFocus(true);
    m_lblEmail = new QLabel(m_groupRequest);
    m_textEmail = new QLineEdit(m_groupRequest);
    m_actionType = new QComboBox(m_groupRequest);
    form->addRow(m_lblSubject, m_textSubject);
    form->addRow(m_lblDetails, m_textDetails);
    form->addRow(m_lblEmail, m_textEmail);
    form->addRow(QString(), m_actionType);
    // Each label names its field for a screen reader.
    m_lblSubject->setBuddy(m_textSubject);
    m_lblDetails->setBuddy(m_textDetails);
    m_lblEmail->setBuddy(m_textEmail);
    requestLayout->addLayout(form);
    m_buttonSubmit = new QPushButton(m_groupRequest);
    requestLayout->addWidget(m_buttonSubmit, 0, Qt::AlignRight);
    top->addWidget(m_groupRequest, 1);

    m_lblUrl = new QLabel(this);
    m_lblUrl->setAlignment(Qt::AlignCenter);
    m_lblUrl->setOpenExternalLinks(true);
    m_lblUrl->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                      | Qt::LinksAccessibleByKeyboard);
    top->addWidget(m_lblUrl);
    m_lblNotice = new QLabel(this);
    m_lblNotice->setAlignment(Qt::AlignCenter);
    top->addWidget(m_lblNotice);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_btnCaptureDialog = new QPushButton(this);
    m_btnOk = new QPushButton(this);
    bottom->addWidget(m_btnCaptureDialog);
    bottom->addWidget(m_btnOk);
    top->addLayout(bottom);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    RetranslateUi();

    if (m_orv) {
        connect(m_orv, &Orv::SignalOrvAccountInfo, this, &DialogSupport::SlotOrvAccountInfo, Qt::QueuedConnection);
        connect(m_orv, &Orv::SignalOrvSupportRequest, this, &DialogSupport::SlotOrvSupportRequest,
                Qt::QueuedConnection);
    }
    connect(m_btnCaptureDialog, &QPushButton::clicked, this, &DialogSupport::SignalOpenPacketCapture,
            Qt::QueuedConnection);
    connect(m_buttonSubmit, &QPushButton::clicked, this, &DialogSupport::SlotSubmit, Qt::QueuedConnection);
}

DialogSupport::~DialogSupport() = default;

void DialogSupport::RetranslateUi()
{
    setWindowTitle(tr("Support"));
    m_groupAccount->setTitle(tr("Account Details"));
    if (m_lblAccountType->text().isEmpty() && !m_account.validated)
        m_lblAccountType->setText(tr("Account Details"));
    m_groupRequest->setTitle(tr("Provide Feedback On Your Experience or Request Email Support"));
    m_lblSubject->setText(tr("Subject"));
    m_lblDetails->setText(tr("Details"));
    m_lblEmail->setText(tr("My Email"));
    // The request's kind stands in the form without a label.
    m_actionType->setAccessibleName(tr("Request Type"));
    m_buttonSubmit->setText(tr("Submit"));
    m_lblNotice->setText(tr("Our support team answers every request by e-mail."));
    m_btnCaptureDialog->setText(tr("Open Packet Capture Dialog"));
    m_btnOk->setText(tr("Hide Dialog"));
    m_lblUrl->setText(supportui::SupportLink());
    m_lblVersion->setText(supportui::VersionLine(tr("%1 version %2 (%3 %4)")));
}

void DialogSupport::OpenSupport(QWidget* parent)
{
    if (m_options.isEmpty() && m_orv) {
        m_options = m_orv->GetSupportOptions();
        QList<int> ids = m_options.keys();
        std::sort(ids.begin(), ids.end());
        m_actionType->clear();
        for (int id : ids)
            m_actionType->addItem(m_options.value(id), id);
        // A service that lists no request types leaves the client's list empty; the box then
        // offers the e-mail answer that every request can have, instead of an empty box that
        // sends no valid type. The list is taken again at the next showing.
        if (m_options.isEmpty())
            m_actionType->addItem(tr("Please respond to me by email."), kEmailAnswerType);
    }
    ShowAndActivate(parent);
}

void DialogSupport::ShowAndActivate(QWidget* parent)
{
    ShowAndActivateWindow(this, parent);
}

void DialogSupport::SlotOrvAccountInfo(const CAccountInfo& rAccountInfo)
{
    m_account = rAccountInfo;
    const QString description = m_account.validated ? m_account.ToString() : QString();
    RetranslateUi();
    m_lblAccountType->setText(description);
    m_lblAccountType->setToolTip(supportui::PlainToolTip(description));
    m_textEmail->setText(m_account.eMail);
}

void DialogSupport::SlotSubmit()
{
    const QString subject = m_textSubject->text();
    const QString details = m_textDetails->toPlainText();
    const QString eMail = m_textEmail->text();
    const int type = m_actionType->count() > 0 ? m_actionType->currentData(Qt::UserRole).toInt() : 0;
    m_buttonSubmit->setEnabled(false);
    const HRESULT sent = m_orv ? m_orv->SupportRequest(type, eMail, subject, details) : E_FAIL;
    // No reply will come for a request that never left: the user must be able to try again.
    if (FAILED(sent)) {
        m_buttonSubmit->setEnabled(true);
        ShowErrorDialog(tr("Error submitting request.  Please try again"), nullptr, true);
    }
}

void DialogSupport::SlotOrvSupportRequest(bool ok, const QString& response)
{
    m_buttonSubmit->setEnabled(true);
    if (ok)
        OpenNetworkBox(QStringLiteral("support-request"), QMessageBox::Information, response, nullptr);
    else
        OpenNetworkBox(QStringLiteral("support-request"), QMessageBox::Critical,
                       tr("Error submitting request.  Please try again"), nullptr);
}
