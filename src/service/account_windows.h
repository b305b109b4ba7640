// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "service/account_form_texts.h"
#include "service/account_forms.h"
#include "service/hosts.h"

#include <QDialog>
#include <QPointer>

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
class ServiceRequest;

class AccountFormWindow : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountFormWindow)

public:
    ~AccountFormWindow() override;

    // The cancel button: closes the window at once, abandoning a form still on its way.
    void cancel();
    // Closing the window in any way abandons a form still on its way.
    void reject() override;

    // True while a sent form waits for the service's answer: the submit button is off and the
    // window shows that it is busy.
    bool isBusy() const { return !m_request.isNull(); }

protected:
    AccountFormWindow(const AccountFormContext& context, WindowTexts texts, const char* name,
                      QSize size);

    QLabel* addLabel(const char* name, const QRect& geometry);
    QLineEdit* addEdit(const char* name, const QRect& geometry, bool masked);
    QPushButton* addButton(const char* name, const QRect& geometry);
    // The address of a form: the one the sign-in set, else the same path on the account host.
    QString address(const QString& signedInUrl, const char* path) const;
    void showOutcome(const FormOutcome& outcome);
    // Sends the form and shows its outcome when the answer comes; the window stays responsive
    // meanwhile.
    void send(FormKind kind, const QString& url, const FormFields& fields);
    void openPage(const QString& url);

    // The submit and cancel buttons every form has, for the tab order and the submit handler.
    QPushButton* submitButton() const { return m_submitButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    void showEvent(QShowEvent* event) override;

    AccountFormContext m_context;

private:
    void applyTexts();

    void setBusy(bool busy);

    WindowTexts m_texts;
    QPointer<ServiceRequest> m_request;
    QPushButton* m_submitButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

// Registration of a new account.
class RegistrationWindow final : public AccountFormWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegistrationWindow)

public:
    explicit RegistrationWindow(const AccountFormContext& context);
    ~RegistrationWindow() override;

    // Submit: check, post to the registration address, show the reply.
    void submit();

private:
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_confirmationEdit = nullptr;
    QLineEdit* m_fullNameEdit = nullptr;
    QLineEdit* m_phoneEdit = nullptr;
    QLineEdit* m_emailEdit = nullptr;
    QLineEdit* m_messengerEdit = nullptr;
    QLineEdit* m_postalAddressEdit = nullptr;
};

// Top-up of an account with a prepaid card.
class TopUpWindow final : public AccountFormWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopUpWindow)

public:
    explicit TopUpWindow(const AccountFormContext& context);
    ~TopUpWindow() override;

    void submit();
    // "Top Up" and "Buy Card": the service's top-up page in the browser.
    void openTopUpPage();

private:
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_cardNumberEdit = nullptr;
    QLineEdit* m_cardPasswordEdit = nullptr;
};

// Change of an account's password.
class PasswordChangeWindow final : public AccountFormWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordChangeWindow)

public:
    explicit PasswordChangeWindow(const AccountFormContext& context);
    ~PasswordChangeWindow() override;

    void submit();

private:
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_oldPasswordEdit = nullptr;
    QLineEdit* m_newPasswordEdit = nullptr;
    QLineEdit* m_confirmationEdit = nullptr;
};

// Each opener creates a fresh window, shows it modally and destroys it when it closes.
void openRegistration(const AccountFormContext& context);
void openTopUp(const AccountFormContext& context);
void openPasswordChange(const AccountFormContext& context);

} // namespace qv::service
