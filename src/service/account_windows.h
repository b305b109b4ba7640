// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/account_form_texts.h"
#include "service/account_forms.h"
#include "service/hosts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class Shell;
}
} // namespace qv

namespace qv::service {

// What the account windows need from the rest of the program.
struct AccountFormContext
{
    AppState& state;
    Prompt& prompt;
    platform::Shell& shell;
    ServiceHosts hosts;
};

// The common part of the registration, top-up and password-change windows: a fixed-size window
// centred on the screen and kept above the sign-in window, its texts in the current language
// each time it is shown, and the message of an outcome (with the focus on the field a refused
// check names, and the window closed after a success).
class AccountFormWindow : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountFormWindow)

public:
    ~AccountFormWindow() override;

    // The cancel button: closes the window.
    void sButton2Click();

    // The submit and cancel buttons of every form.
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;

protected:
    AccountFormWindow(const AccountFormContext& context, WindowTexts texts, const char* name,
                      QSize size);

    QLabel* addLabel(const char* name, const QRect& geometry);
    QLineEdit* addEdit(const char* name, const QRect& geometry, bool masked);
    QPushButton* addButton(const char* name, const QRect& geometry);
    // The address of a form: the one the sign-in set, else the same path on the account host.
    QString address(const QString& signedInUrl, const char* path) const;
    void showOutcome(const FormOutcome& outcome);
    void openPage(const QString& url);

    void showEvent(QShowEvent* event) override;

    AccountFormContext m_context;

private:
    void applyTexts();

    WindowTexts m_texts;
};

// Registration of a new account.
class TForm2 final : public AccountFormWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm2)

public:
    explicit TForm2(const AccountFormContext& context);
    ~TForm2() override;

    // Submit: check, post to the registration address, show the reply.
    void sButton1Click();

    QLineEdit* UserID = nullptr;
    QLineEdit* Upassword = nullptr;
    QLineEdit* Upassword2 = nullptr;
    QLineEdit* User_True = nullptr;
    QLineEdit* User_Mobile = nullptr;
    QLineEdit* Email_Address = nullptr;
    QLineEdit* User_QQ = nullptr;
    QLineEdit* User_Address = nullptr;
};

// Top-up of an account with a prepaid card.
class TForm3 final : public AccountFormWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm3)

public:
    explicit TForm3(const AccountFormContext& context);
    ~TForm3() override;

    void sButton1Click();
    // "Top Up" and "Buy Card": the service's top-up page in the browser.
    void sButton3Click();
    void sButton4Click();

    QLineEdit* UserID = nullptr;
    QLineEdit* Upassword = nullptr;
    QLineEdit* mycardid = nullptr;
    QLineEdit* mycardpass = nullptr;
    QPushButton* sButton3 = nullptr;
    QPushButton* sButton4 = nullptr;
};

// Change of an account's password.
class TForm4 final : public AccountFormWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm4)

public:
    explicit TForm4(const AccountFormContext& context);
    ~TForm4() override;

    void sButton1Click();

    QLineEdit* UserID = nullptr;
    QLineEdit* Upassword = nullptr;
    QLineEdit* Upassword1 = nullptr;
    QLineEdit* Upassword2 = nullptr;
};

// Each opener creates a fresh window, shows it modally and destroys it when it closes.
void openRegistration(const AccountFormContext& context);
void openTopUp(const AccountFormContext& context);
void openPasswordChange(const AccountFormContext& context);

} // namespace qv::service
