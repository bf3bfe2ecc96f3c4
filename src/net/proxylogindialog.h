#pragma once

// "Web Proxy Login": the small modal window in which the user types the user name and password
// for a web proxy that demanded authentication. GUI thread only.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class ProxyLoginDialog : public QDialog
{
    Q_OBJECT

public:
    // Builds the form; modal, kept above other windows, hidden until Prompt.
    explicit ProxyLoginDialog(QWidget* parent = nullptr);

    // Fills both fields, shows and activates the dialog with the keyboard in the user-name
    // field (in the password field when a user name is given) and runs it modally: 1 when
    // saved, 0 when cancelled or closed.
    int Prompt(const QString& user, const QString& password);
    // The proxy that asks ("address:port"), named above the fields; empty hides the line.
    void SetProxyName(const QString& proxy);
    // Reparents onto `parent` when it is given and differs, keeps an application-modal dialog on
    // top, shows it, makes it the active window and gives it the focus.
    void ShowAndActivate(QWidget* parent);

    QString GetUserName() const; // trimmed
    QString GetPassword() const; // as typed

    QLineEdit* UserNameEdit() const { return m_editUserName; }
    QLineEdit* PasswordEdit() const { return m_editPassword; }
    QPushButton* SaveButton() const { return m_btnOK; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QLabel* ProxyLabel() const { return m_lblProxy; }

private Q_SLOTS:
    void on_btnOK_clicked();
    void on_btnCancel_clicked();

private:
    QLabel* m_lblProxy = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};
