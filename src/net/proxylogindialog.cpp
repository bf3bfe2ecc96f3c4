/*
 * Builds the proxy login form in code, runs it modally and hands back what was typed. The
 * constructor lays the form out once; after that the same widgets serve one prompt after another.
 * A caller sets the proxy line first, then calls Prompt, which blocks in a nested event loop until
 * a button slot or a close ends it. The fields keep their text after the dialog hides, so the two
 * getters are read once Prompt has returned 1.
 */
#include "net/proxylogindialog.h"

#include "foundation/utils.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

constexpr char kContext[] = "ProxyLoginDialogClass";

// The dialog's texts are translated in the context of its form.
struct ProxyLoginDialogClass
{
    // Gives the struct a static tr() whose context is the struct's own name. The dialog's
    // inherited tr() would look under "ProxyLoginDialog" instead, so renaming the struct loses the
    // translations.
    Q_DECLARE_TR_FUNCTIONS(ProxyLoginDialogClass)
};

} // namespace

ProxyLoginDialog::ProxyLoginDialog(QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QString::fromLatin1(kContext));
    // As wide as the form; as tall as the line that names the proxy needs in the language shown.
    resize(254, 110);
    // Minimum and maximum width are both 254, which fixes the width; only the height can grow from
    // 110.
    setMinimumSize(254, 110);
    setMaximumWidth(254);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWindowIcon(QIcon(QStringLiteral(":/Images/Resources/zorbeth-new-logo.png")));
    // Needed before the first show: Prompt shows the window ahead of exec(), and a change of
    // modality does not affect a window already visible.
    setModal(true);

    auto* vboxLayout = new QVBoxLayout(this);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(9, 9, 9, 9);

    m_lblProxy = new QLabel(this);
    m_lblProxy->setObjectName(QStringLiteral("lblProxy"));
    m_lblProxy->setWordWrap(true);
    // The proxy's name is inserted into this text, so markup in it is displayed literally.
    m_lblProxy->setTextFormat(Qt::PlainText);
    m_lblProxy->hide();
    vboxLayout->addWidget(m_lblProxy);

    auto* gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    auto* lbl = new QLabel(this);
    lbl->setObjectName(QStringLiteral("lbl"));
    gridLayout->addWidget(lbl, 0, 0);
    m_editUserName = new QLineEdit(this);
    m_editUserName->setObjectName(QStringLiteral("editUserName"));
    gridLayout->addWidget(m_editUserName, 0, 1);
    auto* lblPassword = new QLabel(this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    gridLayout->addWidget(lblPassword, 1, 0);
    m_editPassword = new QLineEdit(this);
    m_editPassword->setObjectName(QStringLiteral("editPassword"));
    m_editPassword->setEchoMode(QLineEdit::Password);
    gridLayout->addWidget(m_editPassword, 1, 1);
    vboxLayout->addLayout(gridLayout);

    vboxLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(6);
    hboxLayout->setContentsMargins(0, 0, 0, 0);
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnOK = new QPushButton(this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setDefault(true);
    hboxLayout->addWidget(m_btnOK);
    m_btnCancel = new QPushButton(this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    hboxLayout->addWidget(m_btnCancel);
    vboxLayout->addLayout(hboxLayout);

    // The buddies make the "&" in the label texts work as shortcuts that move the focus to the
    // fields.
    lbl->setBuddy(m_editUserName);
    lblPassword->setBuddy(m_editPassword);

    setWindowTitle(ProxyLoginDialogClass::tr("Web Proxy Login"));
    lbl->setText(ProxyLoginDialogClass::tr("&User name"));
    lblPassword->setText(ProxyLoginDialogClass::tr("&Password"));
    m_btnOK->setText(ProxyLoginDialogClass::tr("Save"));
    m_btnCancel->setText(ProxyLoginDialogClass::tr("Cancel"));

    connect(m_btnOK, &QPushButton::clicked, this, &ProxyLoginDialog::on_btnOK_clicked);
    connect(m_btnCancel, &QPushButton::clicked, this, &ProxyLoginDialog::on_btnCancel_clicked);

    // Changing the flags hides a visible window, so this belongs here, before anything is shown.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

void ProxyLoginDialog::SetProxyName(const QString& proxy)
{
    m_lblProxy->setText(proxy.isEmpty() ? QString()
                                        : ProxyLoginDialogClass::tr("The web proxy %1 asks for a user name and password.")
                                              .arg(proxy));
    m_lblProxy->setVisible(!proxy.isEmpty());
    // Comes after the visibility change because a hidden label takes no room in the layout: a long
    // name wraps and adds height, an empty one lets the dialog shrink back.
    adjustSize();
}

// Both fields are overwritten on each call, so a password left from an earlier prompt does not
// stay.
int ProxyLoginDialog::Prompt(const QString& user, const QString& password)
{
    m_editUserName->setText(user);
    m_editPassword->setText(password);
    ShowAndActivate(nullptr);
    // The dialog itself takes the focus when it is activated, and keys typed then would reach
    // no field: the first word would be lost, and after a Tab the password would land in the
    // user-name field, which is kept in the settings file rather than the keyring.
    QLineEdit* first = user.isEmpty() ? m_editUserName : m_editPassword;
    first->setFocus(Qt::ActiveWindowFocusReason);
    // Typing replaces a prefilled value instead of adding to it.
    first->selectAll();
    return exec() == QDialog::Accepted ? 1 : 0;
}

void ProxyLoginDialog::ShowAndActivate(QWidget* parent)
{
    ShowAndActivateWindow(this, parent, Qt::ActiveWindowFocusReason);
}

QString ProxyLoginDialog::GetUserName() const
{
    // " bob " gives "bob", and blanks alone give an empty name.
    return m_editUserName->text().trimmed();
}

QString ProxyLoginDialog::GetPassword() const
{
    return m_editPassword->text();
}

void ProxyLoginDialog::on_btnOK_clicked()
{
    // Ends exec() with Accepted, whatever the fields hold; Prompt turns that into 1.
    accept();
}

void ProxyLoginDialog::on_btnCancel_clicked()
{
    reject();
}
