// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/sign_in_window.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "runtime/delay.h"
#include "service/account_form_texts.h"
#include "service/digests.h"
#include "service/http.h"
#include "service/notice_board.h"
#include "service/request_layer.h"
#include "service/sign_in_texts.h"
#include "service/update_prompt.h"
#include "ui/local_page.h"
#include "ui/named_texts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <utility>

namespace qv::service {

namespace {

// The client area is fixed at 349 by 323 pixels; buildWidgets places every widget in absolute
// coordinates inside it, and prepare centres the window by half of each size.
constexpr int kClientWidth = 349;
constexpr int kClientHeight = 323;
// The status label's style; showStatus sets it again before each status text.
constexpr char kRed[] = "color: red;";

// The shell's openUrl takes a std::string, so addresses are handed over as UTF-8.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

SignInWindow::SignInWindow(AppState& state, Prompt& prompt, platform::Registry& registry,
                           platform::Shell& shell, ServiceHosts hosts, SignInHooks hooks,
                           QWidget* parent)
  : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::WindowStaysOnTopHint)
  , m_state(state)
  , m_prompt(prompt)
  , m_registry(registry)
  , m_shell(shell)
  , m_hosts(std::move(hosts))
  , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("frmlogin"));
    // The widgets must exist before prepare, which fills them from the remembered settings and
    // starts the notice board's timer.
    buildWidgets();
    prepare();
}

SignInWindow::~SignInWindow()
{
    // The board has no owner; it goes with the sign-in window at the latest.
    delete m_noticeBoard.data();
}

void SignInWindow::buildWidgets()
{
    setFixedSize(kClientWidth, kClientHeight);

    m_banner = new QWebEngineView(this);
    m_banner->setGeometry(0, 0, kClientWidth, 80);
    // Without the service the banner says so in the window's language, in place of the
    // engine's error page squeezed into the banner's height.
    ui::showLocalPageOnFailure(m_banner, [this] { return pick(msg::BannerUnreachable); });

    auto* signInGroup = new QGroupBox(this);
    signInGroup->setGeometry(8, 84, 333, 118);
    auto* userNameLabel = new QLabel(signInGroup);
    userNameLabel->setGeometry(14, 22, 76, 22);
    m_userNameEdit = new QLineEdit(signInGroup);
    m_userNameEdit->setGeometry(92, 22, 226, 22);
    auto* passwordLabel = new QLabel(signInGroup);
    passwordLabel->setGeometry(14, 52, 76, 22);
    m_passwordEdit = new QLineEdit(signInGroup);
    m_passwordEdit->setGeometry(92, 52, 226, 22);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    auto* languageLabel = new QLabel(signInGroup);
    languageLabel->setGeometry(14, 82, 76, 22);
    m_languageBox = new QComboBox(signInGroup);
    m_languageBox->setGeometry(92, 82, 116, 22);
    // The order of the items matters: applyChosenLanguage maps index 1 and 2 to their language
    // constants and index 0 to code 1, and toggleLanguage flips only between 0 and 1.
    m_languageBox->addItems(
        {QStringLiteral("简体中文"), QStringLiteral("English"), QStringLiteral("繁体中文")});
    m_languageBox->setCurrentIndex(0);
    m_rememberPasswordCheck = new QCheckBox(signInGroup);
    m_rememberPasswordCheck->setGeometry(218, 82, 104, 22);
    // This box sits on the same spot as the remember box but stays hidden; only its checked state
    // goes into RememberChoice in signIn.
    m_autoDialCheck = new QCheckBox(signInGroup);
    m_autoDialCheck->setGeometry(218, 82, 104, 22);
    m_autoDialCheck->hide();

    auto* registerButton = new QPushButton(this);
    // The four shortcuts share the row; "Service QQ" needs the widest button.
    registerButton->setGeometry(8, 210, 76, 26);
    auto* topUpButton = new QPushButton(this);
    topUpButton->setGeometry(88, 210, 76, 26);
    auto* officialTopUpButton = new QPushButton(this);
    officialTopUpButton->setGeometry(168, 210, 76, 26);
    auto* contactButton = new QPushButton(this);
    contactButton->setGeometry(248, 210, 93, 26);
    auto* signInButton = new QPushButton(this);
    signInButton->setGeometry(60, 246, 100, 30);
    signInButton->setDefault(true);
    auto* closeButton = new QPushButton(this);
    closeButton->setGeometry(189, 246, 100, 30);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("sPanel1"));
    // The panel takes the last 35 pixels (323 − 288); the status label inside it starts 4 pixels
    // down and is 27 pixels high (323 − 296).
    panel->setGeometry(0, 288, kClientWidth, kClientHeight - 288);
    m_statusLabel = new QLabel(panel);
    m_statusLabel->setTextFormat(Qt::PlainText); // it shows texts from the service
    m_statusLabel->setGeometry(6, 4, kClientWidth - 12, kClientHeight - 296);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setStyleSheet(QString::fromLatin1(kRed));

    m_noticeBoardTimer = new QTimer(this);
    // Once a second after prepare starts it; openNoticeBoard stops it as soon as a board exists.
    m_noticeBoardTimer->setInterval(1000);

    const std::pair<QObject*, const char*> names[] = {
        {m_banner, "wb1"},
        {signInGroup, "sGroupBox1"},
        {userNameLabel, "sLabel1"},
        {passwordLabel, "sLabel2"},
        {languageLabel, "sLabel3"},
        {m_userNameEdit, "edt_user"},
        {m_passwordEdit, "edt_pass"},
        {m_languageBox, "lang"},
        {m_rememberPasswordCheck, "chkpass"},
        {m_autoDialCheck, "chkstatus"},
        {registerButton, "sButton1"},
        {topUpButton, "sButton2"},
        {officialTopUpButton, "sButton3"},
        {contactButton, "sButton4"},
        {signInButton, "btn_login"},
        {closeButton, "btn_exit"},
        {m_statusLabel, "Label3"},
        {m_noticeBoardTimer, "Timer1"},
    };
    // Tests find the widgets by these object names, so renaming one breaks them.
    for (const auto& [object, name] : names) {
        object->setObjectName(QString::fromLatin1(name));
    }
    // The texts of the form as designed; applyChosenLanguage sets the texts of the chosen language
    // over them.
    ui::applyDesignTexts(this, signInDesignTexts());

    // Kept so that setBusy can switch the button off during a sign-in.
    m_signInButton = signInButton;
    connect(signInButton, &QPushButton::clicked, this, &SignInWindow::signIn);
    connect(closeButton, &QPushButton::clicked, this, &SignInWindow::cancel);
    connect(registerButton, &QPushButton::clicked, this, &SignInWindow::openRegistration);
    connect(topUpButton, &QPushButton::clicked, this, &SignInWindow::openTopUp);
    connect(officialTopUpButton, &QPushButton::clicked, this, &SignInWindow::openOfficialTopUpPage);
    connect(contactButton, &QPushButton::clicked, this, &SignInWindow::openContactPage);
    connect(m_noticeBoardTimer, &QTimer::timeout, this, &SignInWindow::openNoticeBoard);
    // Only a choice of the user switches the language; setting the index from code does not.
    connect(m_languageBox, &QComboBox::activated, this, &SignInWindow::applyChosenLanguage);
    // Presses in the open list go to its view's viewport, not to the box, so the filter watches
    // both; this pointer is only compared in eventFilter.
    m_languageList = m_languageBox->view()->viewport();
    m_languageList->installEventFilter(this);
    m_languageBox->installEventFilter(this);
}

void SignInWindow::prepare()
{
    // The title follows whatever language code AppState holds before any remembered language is
    // applied.
    setWindowTitle(applicationTitle(m_state.languageCode));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Example: with the available area's centre at (960, 520), the top-left becomes (960 −
        // 174, 520 − 161) = (786, 359), using the integer halves of 349 and 323.
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
    loadRemembered();
    // The timer starts now, but openNoticeBoard does nothing until the window is visible.
    m_noticeBoardTimer->start();
}

void SignInWindow::loadRemembered()
{
    Settings settings(m_registry);
    // Without the SavePassword key nothing is loaded, neither the account nor the language, and
    // the widgets keep their built defaults.
    if (!settings.ensureKey(settings::SavePassword.root, settings::SavePassword.key)) {
        return;
    }
    const bool remember = settings.read(settings::SavePassword);
    m_rememberPasswordCheck->setChecked(remember);
    // The name and password are filled in only when remembering was on; otherwise the fields stay
    // empty.
    if (remember) {
        m_userNameEdit->setText(settings.read(settings::UserName));
        m_passwordEdit->setText(settings.read(settings::Password));
    }

    const QString saved = settings.read(settings::SaveLanguage);
    if (saved.isEmpty()) {
        // No language chosen yet: the Simplified Chinese texts of the language table, so that a
        // new user sees the same words ("登录", not the form's "登陆") as after any choice.
        m_languageBox->setCurrentIndex(0);
        applyChosenLanguage();
        return;
    }
    bool number = false;
    const int index = saved.toInt(&number);
    // A stored -1 passes this check and clears the box's selection; applyChosenLanguage then
    // returns at once, so the language stays as AppState had it. Non-numbers and indexes from 3 up
    // leave everything unchanged.
    if (!number || index < -1 || index >= m_languageBox->count()) {
        return; // an unusable value ends the step
    }
    m_languageBox->setCurrentIndex(index);
    applyChosenLanguage();
}

void SignInWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // shows from the program (show or exec) load the banner, so it is not reloaded each time the
    // window comes back.
    if (!event->spontaneous()) {
        loadBanner();
    }
}

void SignInWindow::loadBanner()
{
    m_banner->setUrl(QUrl(bannerUrl()));
}

QString SignInWindow::bannerUrl() const
{
    return bannerPageUrl(m_hosts.banner);
}

NoticeBoard* SignInWindow::noticeBoard() const
{
    return m_noticeBoard.data();
}

void SignInWindow::openNoticeBoard()
{
    // While the window is hidden the timer keeps running, so the board opens on the first tick
    // after the window becomes visible.
    if (!isVisible()) {
        return;
    }
    if (!m_noticeBoard) {
        auto* board = new NoticeBoard(m_hosts.notice);
        // The board deletes itself when closed, which nulls m_noticeBoard; otherwise the
        // destructor or a successful sign-in deletes it.
        board->setAttribute(Qt::WA_DeleteOnClose);
        // 355 pixels to the right of this window's top-left corner, the same offset
        // keepNoticeBoardBeside keeps while the window moves.
        board->move(pos() + QPoint(kNoticeBoardOffset, 0));
        board->show();
        m_noticeBoard = board;
        m_state.noticeBoardShown = true;
        // The sign-in window, not the new board, ends up in front with the focus.
        raise();
        activateWindow();
    }
    m_noticeBoardTimer->stop();
}

void SignInWindow::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    keepNoticeBoardBeside();
}

void SignInWindow::keepNoticeBoardBeside()
{
    // noticeBoardShown stays set in AppState after the first board; the QPointer check skips a
    // board that has since been closed.
    if (m_state.noticeBoardShown && m_noticeBoard) {
        m_noticeBoard->move(pos() + QPoint(kNoticeBoardOffset, 0));
    }
}

bool SignInWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on the language list toggles the language. Its first press opens the list,
    // so the second lands in the open list (or, where the list opens elsewhere, on the box
    // again): a press within the double-click time of the first counts as the double click.
    const QEvent::Type type = event->type();
    // The second press of a quick pair may arrive as MouseButtonDblClick, so both types count as
    // presses.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const bool onBox = watched == m_languageBox;
    const bool inList = watched == m_languageList;
    if (!press || (!onBox && !inList)) {
        return QDialog::eventFilter(watched, event);
    }
    const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
    // Example: with a 400 ms double-click interval and a distance of 5 pixels, a press 250 ms
    // after the first and 3 pixels away (Manhattan length) is the second; one 500 ms later or 8
    // pixels away starts a new pair.
    const bool second = type == QEvent::MouseButtonDblClick ||
                        (m_languagePress.isValid() &&
                         m_languagePress.elapsed() <= QApplication::doubleClickInterval() &&
                         (at - m_languagePressAt).manhattanLength() <=
                             QGuiApplication::styleHints()->mouseDoubleClickDistance());
    if (!second) {
        // A choice in the open list elsewhere than the first press is a choice, not a toggle.
        if (onBox) {
            m_languagePress.start();
            m_languagePressAt = at;
        }
        return QDialog::eventFilter(watched, event);
    }
    // Invalidating the clock means a third quick press starts a new pair instead of toggling
    // again.
    m_languagePress.invalidate();
    m_languageBox->hidePopup();
    toggleLanguage();
    // Returning true swallows the press, so the box neither opens nor takes a choice from the
    // list.
    return true;
}

void SignInWindow::applyChosenLanguage()
{
    const int index = m_languageBox->currentIndex();
    // -1 means no selection; the language is left as it is.
    if (index < 0) {
        return;
    }
    // Index 1 and 2 map to the English and Traditional constants; index 0 sets code 1.
    m_state.languageCode = index == 1 ? kLanguageEnglish : index == 2 ? kLanguageTraditional : 1;
    const int code = m_state.languageCode;
    setWindowTitle(applicationTitle(code));
    ui::applyTexts(this, signInTexts(), code);
    // The status line greets in English and Simplified Chinese; in Traditional Chinese it
    // shows the converted application title.
    m_statusLabel->setText(code == kLanguageTraditional ? applicationTitle(code)
                                                        : pick(msg::Welcome));
    // The hook lets the main window follow the language; without it only this window changes.
    if (m_hooks.applyMainWindowTexts) {
        m_hooks.applyMainWindowTexts();
    }
}

void SignInWindow::toggleLanguage()
{
    // Toggles only between indexes 0 and 1: from 2, or from no selection (-1), it goes to 0.
    m_languageBox->setCurrentIndex(m_languageBox->currentIndex() == 0 ? 1 : 0);
    applyChosenLanguage();
}

QString SignInWindow::caption() const
{
    return applicationTitle(m_state.languageCode);
}

QString SignInWindow::pick(const Text& source) const
{
    return pickText(m_state.languageCode, source);
}

void SignInWindow::showStatus(const QString& value)
{
    // The style is set again on each call, and the label is made visible because NoService and
    // NetworkPoor outcomes hide it.
    m_statusLabel->setStyleSheet(QString::fromLatin1(kRed));
    m_statusLabel->setText(value);
    m_statusLabel->setVisible(true);
}

void SignInWindow::showMessage(const QString& value)
{
    m_prompt.message(caption(), value, Prompt::Icon::None);
}

void SignInWindow::refuse(const QString& value)
{
    // A refusal shows twice, in a message box and on the status line, and the name field gets the
    // focus for another try.
    showMessage(value);
    m_statusLabel->setText(value);
    m_userNameEdit->setFocus();
}

void SignInWindow::signIn()
{
    // setBusy already switches the button off; this also stops a second attempt started from code
    // while the flow runs.
    if (isSigningIn()) {
        return; // one attempt at a time
    }
    // The name is checked before the password; each empty field gets a warning and the focus, and
    // nothing reaches the flow.
    if (m_userNameEdit->text().isEmpty()) {
        m_prompt.message(caption(), pick(msg::NameEmpty), Prompt::Icon::Warning);
        m_userNameEdit->setFocus();
        return;
    }
    if (m_passwordEdit->text().isEmpty()) {
        m_prompt.message(caption(), pick(msg::PasswordEmpty), Prompt::Icon::Warning);
        m_passwordEdit->setFocus();
        return;
    }

    RememberChoice remember;
    remember.savePassword = m_rememberPasswordCheck->isChecked();
    remember.autoDial = m_autoDialCheck->isChecked();
    remember.languageIndex = m_languageBox->currentIndex();
    remember.name = m_userNameEdit->text();
    remember.password = m_passwordEdit->text();

    SignInSteps steps;
    steps.showStatus = [this](const QString& text) { showStatus(text); };
    steps.newVersionAnnounced = m_hooks.newVersionAnnounced;
    // The update prompt runs modally inside the flow's step, stays on top, and reads and writes
    // the shared AppState.
    steps.askForUpdate = [this] {
        UpdatePrompt prompt(m_state, m_shell);
        prompt.setWindowFlag(Qt::WindowStaysOnTopHint);
        prompt.exec();
    };
    // The flow is made once and reused for later attempts, so finished is connected only once; as
    // a child of this window it is deleted with it.
    if (m_flow == nullptr) {
        m_flow = new SignInFlow(m_state, m_registry, m_hosts, this);
        connect(m_flow, &SignInFlow::finished, this, &SignInWindow::onSignInFinished);
    }
    // Busy is set before start, so even if start reported finished at once, onSignInFinished's
    // setBusy(false) would still come last.
    setBusy(true);
    m_flow->start(m_userNameEdit->text(), m_passwordEdit->text(), remember, steps);
}

bool SignInWindow::isSigningIn() const
{
    return m_flow != nullptr && m_flow->isRunning();
}

void SignInWindow::setBusy(bool busy)
{
    m_signInButton->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void SignInWindow::onSignInFinished(const SignInOutcome& outcome)
{
    // The busy state ends for every outcome before the outcome is handled.
    setBusy(false);
    switch (outcome.result) {
        case SignInResult::SignedIn:
            // On success the signal goes out first, then the hook gets the line list, then the
            // dialog is accepted and the notice board deleted.
            emit signedIn(outcome.name, outcome.accountInfo);
            if (m_hooks.lineListReceived) {
                m_hooks.lineListReceived(outcome.lineList);
            }
            accept();
            // The board has no parent, so it is deleted here; QPointer makes this a no-op if the
            // user has already closed it.
            delete m_noticeBoard.data();
            return;
        case SignInResult::UpdateRequired:
            // The window closes as rejected, then the download address opens if the outcome
            // brought one.
            reject();
            if (!outcome.downloadUrl.isEmpty()) {
                openPage(outcome.downloadUrl);
            }
            return;
        case SignInResult::UpdateChosen:
            reject();
            return;
        case SignInResult::NoService:
            // The status line is hidden after the message; only showStatus shows it again.
            showMessage(outcomeMessage(outcome.result, m_state.languageCode));
            m_statusLabel->setVisible(false);
            return;
        case SignInResult::NetworkPoor:
            showMessage(outcomeMessage(outcome.result, m_state.languageCode));
            m_statusLabel->setVisible(false);
            m_userNameEdit->setFocus();
            return;
        case SignInResult::WrongPassword:
        case SignInResult::Expired:
        case SignInResult::UsedUp:
            // These three refusals share refuse, with the message chosen by outcomeMessage for the
            // result.
            refuse(outcomeMessage(outcome.result, m_state.languageCode));
            return;
    }
}

void SignInWindow::cancel()
{
    reject();
}

void SignInWindow::reject()
{
    // Every way of closing passes here, including the close button and the window's own close; a
    // running flow is cancelled and the sign-in button switched on again before the dialog closes.
    if (isSigningIn()) {
        m_flow->cancel();
        setBusy(false);
    }
    QDialog::reject();
}

void SignInWindow::openRegistration()
{
    // The hooks are optional; without one the button does nothing.
    if (m_hooks.openRegistration) {
        m_hooks.openRegistration(this);
    }
}

void SignInWindow::openTopUp()
{
    if (m_hooks.openTopUp) {
        m_hooks.openTopUp(this);
    }
}

void SignInWindow::openPage(const QString& url)
{
    // Without a program for web addresses nothing would happen at all: say so, with the
    // address, so the user can open it by other means.
    if (!m_shell.openUrl(utf8(url))) {
        // The message is the PageNotOpened text, a line break, then the address as
        // ShownServiceText renders it.
        m_prompt.message(
            caption(), pick(formmsg::PageNotOpened) + QStringLiteral("\n") + ShownServiceText(url),
            Prompt::Icon::Warning);
    }
}

void SignInWindow::openOfficialTopUpPage()
{
    openPage(officialTopUpUrl(m_hosts.topUpSite));
}

void SignInWindow::openContactPage()
{
    openPage(m_hosts.contactUrl);
}

} // namespace qv::service
