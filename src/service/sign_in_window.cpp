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

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <utility>

namespace qv::service {

namespace {

constexpr int kClientWidth = 349;
constexpr int kClientHeight = 323;
constexpr char kRed[] = "color: red;";

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

Tfrmlogin::Tfrmlogin(AppState& state, Prompt& prompt, platform::Registry& registry,
                     platform::Shell& shell, ServiceHosts hosts, SignInHooks hooks, QWidget* parent)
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
    buildWidgets();
    FormCreate();
}

Tfrmlogin::~Tfrmlogin()
{
    // The board has no owner; it goes with the sign-in window at the latest.
    delete _frmunit5.data();
}

void Tfrmlogin::buildWidgets()
{
    setFixedSize(kClientWidth, kClientHeight);

    wb1 = new QWebEngineView(this);
    wb1->setGeometry(0, 0, kClientWidth, 80);
    // Without the service the banner says so in the window's language, in place of the
    // engine's error page squeezed into the banner's height.
    ui::showLocalPageOnFailure(wb1, [this] { return pick(msg::BannerUnreachable); });

    sGroupBox1 = new QGroupBox(this);
    sGroupBox1->setGeometry(8, 84, 333, 118);
    sLabel1 = new QLabel(sGroupBox1);
    sLabel1->setGeometry(14, 22, 76, 22);
    edt_user = new QLineEdit(sGroupBox1);
    edt_user->setGeometry(92, 22, 226, 22);
    sLabel2 = new QLabel(sGroupBox1);
    sLabel2->setGeometry(14, 52, 76, 22);
    edt_pass = new QLineEdit(sGroupBox1);
    edt_pass->setGeometry(92, 52, 226, 22);
    edt_pass->setEchoMode(QLineEdit::Password);
    sLabel3 = new QLabel(sGroupBox1);
    sLabel3->setGeometry(14, 82, 76, 22);
    lang = new QComboBox(sGroupBox1);
    lang->setGeometry(92, 82, 116, 22);
    lang->addItems(
        {QStringLiteral("简体中文"), QStringLiteral("English"), QStringLiteral("繁体中文")});
    lang->setCurrentIndex(0);
    chkpass = new QCheckBox(sGroupBox1);
    chkpass->setGeometry(218, 82, 104, 22);
    chkstatus = new QCheckBox(sGroupBox1);
    chkstatus->setGeometry(218, 82, 104, 22);
    chkstatus->hide();

    sButton1 = new QPushButton(this);
    // The four shortcuts share the row; "Service QQ" needs the widest button.
    sButton1->setGeometry(8, 210, 76, 26);
    sButton2 = new QPushButton(this);
    sButton2->setGeometry(88, 210, 76, 26);
    sButton3 = new QPushButton(this);
    sButton3->setGeometry(168, 210, 76, 26);
    sButton4 = new QPushButton(this);
    sButton4->setGeometry(248, 210, 93, 26);
    btn_login = new QPushButton(this);
    btn_login->setGeometry(60, 246, 100, 30);
    btn_login->setDefault(true);
    btn_exit = new QPushButton(this);
    btn_exit->setGeometry(189, 246, 100, 30);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("sPanel1"));
    panel->setGeometry(0, 288, kClientWidth, kClientHeight - 288);
    Label3 = new QLabel(panel);
    Label3->setTextFormat(Qt::PlainText); // it shows texts from the service
    Label3->setGeometry(6, 4, kClientWidth - 12, kClientHeight - 296);
    Label3->setWordWrap(true);
    Label3->setStyleSheet(QString::fromLatin1(kRed));

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    const std::pair<QObject*, const char*> names[] = {
        {wb1, "wb1"},
        {sGroupBox1, "sGroupBox1"},
        {sLabel1, "sLabel1"},
        {sLabel2, "sLabel2"},
        {sLabel3, "sLabel3"},
        {edt_user, "edt_user"},
        {edt_pass, "edt_pass"},
        {lang, "lang"},
        {chkpass, "chkpass"},
        {chkstatus, "chkstatus"},
        {sButton1, "sButton1"},
        {sButton2, "sButton2"},
        {sButton3, "sButton3"},
        {sButton4, "sButton4"},
        {btn_login, "btn_login"},
        {btn_exit, "btn_exit"},
        {Label3, "Label3"},
        {Timer1, "Timer1"},
    };
    for (const auto& [object, name] : names) {
        object->setObjectName(QString::fromLatin1(name));
    }
    ui::applyDesignTexts(this, signInDesignTexts());

    connect(btn_login, &QPushButton::clicked, this, &Tfrmlogin::btn_loginClick);
    connect(btn_exit, &QPushButton::clicked, this, &Tfrmlogin::btn_exitClick);
    connect(sButton1, &QPushButton::clicked, this, &Tfrmlogin::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &Tfrmlogin::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &Tfrmlogin::sButton3Click);
    connect(sButton4, &QPushButton::clicked, this, &Tfrmlogin::sButton4Click);
    connect(Timer1, &QTimer::timeout, this, &Tfrmlogin::Timer1Timer);
    // Only a choice of the user switches the language; setting the index from code does not.
    connect(lang, &QComboBox::activated, this, &Tfrmlogin::langChange);
    lang->installEventFilter(this);
}

void Tfrmlogin::FormCreate()
{
    setWindowTitle(applicationTitle(m_state.LanguageCode));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
    loadRemembered();
    Timer1->start();
}

void Tfrmlogin::loadRemembered()
{
    Settings settings(m_registry);
    if (!settings.ensureKey(settings::SavePassword.root, settings::SavePassword.key)) {
        return;
    }
    const bool remember = settings.read(settings::SavePassword);
    chkpass->setChecked(remember);
    if (remember) {
        edt_user->setText(settings.read(settings::UserName));
        edt_pass->setText(settings.read(settings::Password));
    }

    const QString saved = settings.read(settings::SaveLanguage);
    if (saved.isEmpty()) {
        lang->setCurrentIndex(0);
        return; // the design texts stay
    }
    bool number = false;
    const int index = saved.toInt(&number);
    if (!number || index < -1 || index >= lang->count()) {
        return; // an unusable value ends the step
    }
    lang->setCurrentIndex(index);
    langChange();
}

void Tfrmlogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void Tfrmlogin::FormShow()
{
    wb1->setUrl(QUrl(bannerUrl()));
}

QString Tfrmlogin::bannerUrl() const
{
    return bannerPageUrl(m_hosts.banner);
}

NoticeBoard* Tfrmlogin::noticeBoard() const
{
    return _frmunit5.data();
}

void Tfrmlogin::Timer1Timer()
{
    if (!isVisible()) {
        return;
    }
    if (!_frmunit5) {
        auto* board = new NoticeBoard(m_hosts.notice);
        board->setAttribute(Qt::WA_DeleteOnClose);
        board->move(pos() + QPoint(kNoticeBoardOffset, 0));
        board->show();
        _frmunit5 = board;
        m_state.NoticeBoardShown = true;
        raise();
        activateWindow();
    }
    Timer1->stop();
}

void Tfrmlogin::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    WMMove();
}

void Tfrmlogin::WMMove()
{
    if (m_state.NoticeBoardShown && _frmunit5) {
        _frmunit5->move(pos() + QPoint(kNoticeBoardOffset, 0));
    }
}

bool Tfrmlogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lang && event->type() == QEvent::MouseButtonDblClick) {
        langDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrmlogin::langChange()
{
    const int index = lang->currentIndex();
    if (index < 0) {
        return;
    }
    m_state.LanguageCode = index == 1 ? kLanguageEnglish : index == 2 ? kLanguageTraditional : 1;
    const int code = m_state.LanguageCode;
    setWindowTitle(applicationTitle(code));
    ui::applyTexts(this, signInTexts(), code);
    // The status line greets in English and Simplified Chinese; in Traditional Chinese it
    // shows the converted application title.
    Label3->setText(code == kLanguageTraditional ? applicationTitle(code) : pick(msg::Welcome));
    if (m_hooks.applyMainWindowTexts) {
        m_hooks.applyMainWindowTexts();
    }
}

void Tfrmlogin::langDblClick()
{
    lang->setCurrentIndex(lang->currentIndex() == 0 ? 1 : 0);
    langChange();
}

QString Tfrmlogin::caption() const
{
    return applicationTitle(m_state.LanguageCode);
}

QString Tfrmlogin::pick(const Text& source) const
{
    return pickText(m_state.LanguageCode, source);
}

void Tfrmlogin::showStatus(const QString& value)
{
    Label3->setStyleSheet(QString::fromLatin1(kRed));
    Label3->setText(value);
    Label3->setVisible(true);
    // The request that follows blocks the window: the text must be on the screen before it.
    ShowPendingChanges();
}

void Tfrmlogin::showMessage(const QString& value)
{
    m_prompt.message(caption(), value, Prompt::Icon::None);
}

void Tfrmlogin::refuse(const QString& value)
{
    showMessage(value);
    Label3->setText(value);
    edt_user->setFocus();
}

void Tfrmlogin::btn_loginClick()
{
    if (m_signingIn) {
        return; // one attempt at a time
    }
    m_signingIn = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_signingIn};

    if (edt_user->text().isEmpty()) {
        m_prompt.message(caption(), pick(msg::NameEmpty), Prompt::Icon::Warning);
        edt_user->setFocus();
        return;
    }
    if (edt_pass->text().isEmpty()) {
        m_prompt.message(caption(), pick(msg::PasswordEmpty), Prompt::Icon::Warning);
        edt_pass->setFocus();
        return;
    }

    RememberChoice remember;
    remember.savePassword = chkpass->isChecked();
    remember.autoDial = chkstatus->isChecked();
    remember.languageIndex = lang->currentIndex();
    remember.name = edt_user->text();
    remember.password = edt_pass->text();

    SignInSteps steps;
    steps.showStatus = [this](const QString& text) { showStatus(text); };
    steps.newVersionAnnounced = m_hooks.newVersionAnnounced;
    steps.askForUpdate = [this] {
        UpdatePrompt prompt(m_state, m_shell);
        prompt.setWindowFlag(Qt::WindowStaysOnTopHint);
        prompt.exec();
    };
    SignInFlow flow(m_state, m_registry, m_hosts);
    const SignInOutcome outcome = flow.run(edt_user->text(), edt_pass->text(), remember, steps);

    switch (outcome.result) {
        case SignInResult::SignedIn:
            emit signedIn(outcome.name, outcome.accountInfo);
            if (m_hooks.lineListReceived) {
                m_hooks.lineListReceived(outcome.lineList);
            }
            accept();
            delete _frmunit5.data();
            return;
        case SignInResult::UpdateRequired:
            reject();
            if (!outcome.downloadUrl.isEmpty()) {
                openPage(outcome.downloadUrl);
            }
            return;
        case SignInResult::UpdateChosen:
            reject();
            return;
        case SignInResult::NoService:
            showMessage(outcomeMessage(outcome.result, m_state.LanguageCode));
            Label3->setVisible(false);
            return;
        case SignInResult::NetworkPoor:
            showMessage(outcomeMessage(outcome.result, m_state.LanguageCode));
            Label3->setVisible(false);
            edt_user->setFocus();
            return;
        case SignInResult::WrongPassword:
        case SignInResult::Expired:
        case SignInResult::UsedUp:
            refuse(outcomeMessage(outcome.result, m_state.LanguageCode));
            return;
    }
}

void Tfrmlogin::btn_exitClick()
{
    reject();
}

void Tfrmlogin::sButton1Click()
{
    if (m_hooks.openRegistration) {
        m_hooks.openRegistration(this);
    }
}

void Tfrmlogin::sButton2Click()
{
    if (m_hooks.openTopUp) {
        m_hooks.openTopUp(this);
    }
}

void Tfrmlogin::openPage(const QString& url)
{
    // Without a program for web addresses nothing would happen at all: say so, with the
    // address, so the user can open it by other means.
    if (!m_shell.openUrl(utf8(url))) {
        m_prompt.message(caption(), pick(formmsg::PageNotOpened) + QStringLiteral("\n") + url,
                         Prompt::Icon::Warning);
    }
}

void Tfrmlogin::sButton3Click()
{
    openPage(officialTopUpUrl(m_hosts.topUpSite));
}

void Tfrmlogin::sButton4Click()
{
    openPage(m_hosts.contactUrl);
}

} // namespace qv::service
