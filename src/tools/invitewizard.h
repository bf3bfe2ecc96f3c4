#pragma once

// The invitation wizard: the host picks a planned session (or the running one) and a way to
// invite: telephone instructions, an instant-message text put on the clipboard, or e-mails the
// service sends. The wizard reaches the main window and the session client only through
// InviteHost, so it can live below them. GUI thread only.

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QWizard>
#include <QWizardPage>

#include <functional>

class QAbstractItemModel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpacerItem;
class QStandardItemModel;

// One session as the wizard needs it.
struct InviteSession
{
    QString code;      // the access code
    QString title;     // the session's name
    QString cvn;       // the dial-in numbers text
    QString guestCode; // the guest voice code
};

// What the wizard asks of the application.
struct InviteHost
{
    // The planned-session table's model: column 1 the name (with icon), column 2 the access code.
    std::function<QAbstractItemModel*()> plannedModel;
    // The planned session with this access code, completed with its dial-in texts.
    std::function<bool(const QString& code, InviteSession& out)> findPlanned;
    // Whether a data session or a phone call is connected, and then the running session (its
    // code is the one dialled, guestCode its cvg).
    std::function<bool()> inSession;
    std::function<InviteSession()> runningSession;
    // The join address for the code.
    std::function<QString(bool prompt, bool support, const QString& code)> joinUrl;
    // The product's public web site, read out on the telephone page.
    QString publicSite = QStringLiteral("https://www.telarix.example");
};

class WizardInvite;

class WizardInviteSelect : public QWizardPage
{
    Q_OBJECT
public:
    WizardInviteSelect(const QString& accessCode, WizardInvite* wizard);
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override;
    void RetranslateUi();

    QComboBox* SessionBox() const { return m_combo; }
    QButtonGroup* Methods() const { return m_group; }

public Q_SLOTS:
    void CheckNextButton();
    void SlotComboBoxSelect(int iIndex);
    void SlotFixGui();
    void SlotSelectedSessionChanged(int iIndex);

private:
    void TakeRow(int row, bool storeCode);

    WizardInvite* m_wizard;
    QString m_accessCode;
    QString m_placeholder;
    QButtonGroup* m_group = nullptr;
    QRadioButton* m_radio[3] = {};
    QComboBox* m_combo = nullptr;
    QLabel* m_caption = nullptr;
    QStandardItemModel* m_list = nullptr;
    bool m_nextEnabled = false;
    int m_lastActivated = 0;
    bool m_laidOut = false;
};

class WizardInvitePhone : public QWizardPage
{
    Q_OBJECT
public:
    explicit WizardInvitePhone(WizardInvite* wizard);
    void initializePage() override;
    int nextId() const override { return -1; }
    QLabel* Instructions() const { return m_label; }

private:
    WizardInvite* m_wizard;
    QLabel* m_label = nullptr;
};

class WizardInviteIM : public QWizardPage
{
    Q_OBJECT
public:
    explicit WizardInviteIM(WizardInvite* wizard);
    void initializePage() override;
    int nextId() const override { return -1; }
    QCheckBox* PromptBox() const { return m_prompt; }
    QCheckBox* SupportBox() const { return m_support; }
    QCheckBox* ConferenceBox() const { return m_conference; }
    QLabel* ResultLabel() const { return m_result; }

public Q_SLOTS:
    void SlotClicked();

private:
    WizardInvite* m_wizard;
    QLabel* m_instruction = nullptr;
    QCheckBox* m_prompt = nullptr;
    QCheckBox* m_support = nullptr;
    QCheckBox* m_conference = nullptr;
    QLabel* m_result = nullptr;
};

class WizardInviteEMail : public QWizardPage
{
    Q_OBJECT
public:
    explicit WizardInviteEMail(WizardInvite* wizard);
    void initializePage() override;
    bool validatePage() override;
    int nextId() const override { return -1; }
    QString ShowMessage(const QString& text);

    // The address-list grammar: one or more addresses separated by single commas, no blanks.
    static QString AddressListPattern();

    QLineEdit* AddressField() const { return m_address; }
    QPushButton* SendButton() const { return m_send; }
    QLabel* MessageLabel() const { return m_message; }
    QCheckBox* PromptBox() const { return m_prompt; }
    QCheckBox* SupportBox() const { return m_support; }
    QCheckBox* ConferenceBox() const { return m_conference; }
    QString Placeholder() const { return m_placeholder; }

private Q_SLOTS:
    void SlotEmail();
    void SlotEdited();
    void SlotEmailReturnPressed();
    void SlotOrvSendEmailInvite(bool bSuccess);

private:
    void Refuse(const QString& text, int cursor);

    WizardInvite* m_wizard;
    QString m_placeholder;
    QRegularExpressionValidator m_validator;
    QLabel* m_instruction = nullptr;
    QCheckBox* m_prompt = nullptr;
    QCheckBox* m_support = nullptr;
    QCheckBox* m_conference = nullptr;
    QLineEdit* m_address = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_message = nullptr;
    // The list sent and not yet answered; given back to the field when the service refuses.
    QString m_pending;
};

class WizardInvite : public QWizard
{
    Q_OBJECT
public:
    enum PageId { PageSelect = 1, PagePhone = 2, PageIM = 3, PageEMail = 4 };

    WizardInvite(QWidget* parent, const InviteHost& host, const QString& accessCode, const QString& sessionLabel);

    void ShowAndActivate(QWidget* parent);
    void RetranslateUi();

    QString AccessCode() const { return m_accessCode; }
    QString SessionLabel() const { return m_sessionLabel; }
    void SetSession(const QString& accessCode);
    InviteSession SessionDetails();
    // With escaped true the dial-in texts are escaped for a rich-text label.
    QString VoiceInstructions(bool escaped = false);
    QString JoinUrl(bool prompt, bool support) const;
    static void CopyToClipboard(const QString& text);
    static QString LabelFor(const QString& title, const QString& code);
    // The space above a page's result text: it pushes the text to the foot of the page, but
    // asks for no height of its own, so the wizard keeps its size on every page.
    static QSpacerItem* ResultSpacer();

    const InviteHost& Host() const { return m_host; }
    bool InSession() const { return m_host.inSession && m_host.inSession(); }

    WizardInviteSelect* SelectPage() const { return m_select; }
    WizardInvitePhone* PhonePage() const { return m_phone; }
    WizardInviteIM* IMPage() const { return m_im; }
    WizardInviteEMail* EMailPage() const { return m_email; }

    void accept() override;

private:
    InviteHost m_host;
    QString m_accessCode;
    QString m_sessionLabel;
    InviteSession m_details;
    WizardInviteSelect* m_select = nullptr;
    WizardInvitePhone* m_phone = nullptr;
    WizardInviteIM* m_im = nullptr;
    WizardInviteEMail* m_email = nullptr;
};
