// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/language.h"
#include "runtime/settings.h"
#include "service/hosts.h"
#include "service/sign_in_flow.h"
#include "service/sign_in_hooks.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QGroupBox;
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
// window's account labels follow. Accepted on success, rejected otherwise.
class Tfrmlogin final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tfrmlogin)

public:
    Tfrmlogin(AppState& state, Prompt& prompt, platform::Registry& registry, platform::Shell& shell,
              ServiceHosts hosts, SignInHooks hooks, QWidget* parent = nullptr);
    ~Tfrmlogin() override;

    // Handlers.
    void btn_loginClick();
    void btn_exitClick();
    void Timer1Timer();
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void langChange();
    void langDblClick();

    // The notice board while it exists.
    NoticeBoard* noticeBoard() const;
    // The banner page address.
    QString bannerUrl() const;

signals:
    // The account is signed in: its name and the account line the service answered.
    void signedIn(const QString& name, const QString& accountInfo);

public:
    // The named widgets (also reachable by objectName).
    QWebEngineView* wb1 = nullptr;
    QGroupBox* sGroupBox1 = nullptr;
    QLabel* sLabel1 = nullptr;
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
    QLineEdit* edt_user = nullptr;
    QLineEdit* edt_pass = nullptr;
    QComboBox* lang = nullptr;
    QCheckBox* chkpass = nullptr;
    QCheckBox* chkstatus = nullptr;
    QPushButton* sButton1 = nullptr;
    QPushButton* sButton2 = nullptr;
    QPushButton* sButton3 = nullptr;
    QPushButton* sButton4 = nullptr;
    QPushButton* btn_login = nullptr;
    QPushButton* btn_exit = nullptr;
    QLabel* Label3 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void FormCreate();
    void FormShow();
    void WMMove();
    void loadRemembered();
    void showStatus(const QString& text);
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
    QPointer<NoticeBoard> _frmunit5;
    bool m_signingIn = false;
};

} // namespace qv::service
