// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "runtime/settings.h"
#include "service/hosts.h"
#include "service/sign_in_flow.h"
#include "service/sign_in_hooks.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWebEngineView;

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class Registry;
class Shell;
} // namespace platform
} // namespace qv

namespace qv::service {

class NoticeBoard;

// Registry key of the remembered sign-in values (under the current user).
inline constexpr std::string_view kSignInKey = settings::key::SignIn;
// Horizontal distance of the notice board from the sign-in window.
inline constexpr int kNoticeBoardOffset = 355;

// The sign-in window: collects the account and the choices to remember, checks the input, runs
// the sign-in flow and shows how it ended; on success it says so with signedIn(), which the main
// window's account labels follow. Accepted on success, rejected otherwise. Its widgets are its
// own; tests find them by objectName.
class SignInWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInWindow)

public:
    SignInWindow(AppState& state, Prompt& prompt, platform::Registry& registry,
                 platform::Shell& shell, ServiceHosts hosts, SignInHooks hooks,
                 QWidget* parent = nullptr);
    ~SignInWindow() override;

    // Handlers.
    // The sign-in button: checks the fields, runs the sign-in and shows how it ended.
    void signIn();
    // The close button: closes the window at once, abandoning a sign-in on its way.
    void cancel();
    // Closing the window in any way abandons a sign-in on its way.
    void reject() override;
    // True while a sign-in waits for the service: the sign-in button is off and the window
    // shows that it is busy.
    bool isSigningIn() const;
    // A second after the window appears: the notice board opens beside it.
    void openNoticeBoard();
    // The shortcuts: the registration and top-up forms, the official top-up page and the
    // customer-service contact.
    void openRegistration();
    void openTopUp();
    void openOfficialTopUpPage();
    void openContactPage();
    // The language the user chose in the language box applies to this and the main window.
    void applyChosenLanguage();
    // A double click on the language box toggles Simplified Chinese and English.
    void toggleLanguage();

    // The notice board while it exists.
    NoticeBoard* noticeBoard() const;
    // The banner page address.
    QString bannerUrl() const;

signals:
    // The account is signed in: its name and the account line the service answered.
    void signedIn(const QString& name, const QString& accountInfo);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    // The title, the place in the middle of the screen, the remembered values and the notice
    // board's delay.
    void prepare();
    void loadBanner();
    void keepNoticeBoardBeside();
    void loadRemembered();
    void showStatus(const QString& text);
    void onSignInFinished(const SignInOutcome& outcome);
    void setBusy(bool busy);
    void showMessage(const QString& text);
    void refuse(const QString& text);
    QString caption() const;
    QString pick(const Text& source) const;
    // Hands a web address to the desktop, or tells the user that it could not.
    void openPage(const QString& url);

    AppState& m_state;
    Prompt& m_prompt;
    platform::Registry& m_registry;
    platform::Shell& m_shell;
    ServiceHosts m_hosts;
    SignInHooks m_hooks;
    QPointer<NoticeBoard> m_noticeBoard;
    SignInFlow* m_flow = nullptr;
    QPushButton* m_signInButton = nullptr;

    QWebEngineView* m_banner = nullptr;
    QLineEdit* m_userNameEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QComboBox* m_languageBox = nullptr;
    QElapsedTimer m_languagePress;     // since the last single press on the language list
    QPointF m_languagePressAt;         // where it was, on the screen
    QObject* m_languageList = nullptr; // the open list's viewport; only compared with
    QCheckBox* m_rememberPasswordCheck = nullptr;
    // Hidden; its state is remembered with the sign-in as the automatic redial choice.
    QCheckBox* m_autoDialCheck = nullptr;
    QLabel* m_statusLabel = nullptr;
    QTimer* m_noticeBoardTimer = nullptr;
};

} // namespace qv::service
