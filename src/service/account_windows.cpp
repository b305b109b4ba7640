// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/account_windows.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "platform/shell.h"
#include "service/request_layer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace qv::service {

namespace {

// Left column of captions and right column of fields shared by the three windows; the captions
// have room for their longest text in every language ("Confirm Password:", "Card Password:").
constexpr int kCaptionLeft = 16;
constexpr int kCaptionWidth = 130;
constexpr int kFieldLeft = kCaptionLeft + kCaptionWidth + 6;
constexpr int kFieldWidth = 200;
constexpr int kRowHeight = 24;
constexpr int kRowStep = 32;
constexpr int kWindowWidth = kFieldLeft + kFieldWidth + 16;

QRect captionAt(int row)
{
    return {kCaptionLeft, 18 + row * kRowStep, kCaptionWidth, kRowHeight};
}

QRect fieldAt(int row)
{
    return {kFieldLeft, 18 + row * kRowStep, kFieldWidth, kRowHeight};
}

// The path of the top-up page on the service's web site.
constexpr char kTopUpPagePath[] = "/col.jsp?id=104";

} // namespace

AccountFormWindow::AccountFormWindow(const AccountFormContext& context, WindowTexts texts,
                                     const char* name, QSize size)
  : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint)
  , m_context(context)
  , m_texts(texts)
{
    setObjectName(QString::fromLatin1(name));
    setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    const int buttonTop = size.height() - 44;
    sButton1 = addButton("sButton1", QRect(size.width() / 2 - 110, buttonTop, 100, 28));
    sButton1->setDefault(true);
    sButton2 = addButton("sButton2", QRect(size.width() / 2 + 10, buttonTop, 100, 28));
    connect(sButton2, &QPushButton::clicked, this, &AccountFormWindow::sButton2Click);
    applyTexts();
}

AccountFormWindow::~AccountFormWindow() = default;

QLabel* AccountFormWindow::addLabel(const char* name, const QRect& geometry)
{
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    return label;
}

QLineEdit* AccountFormWindow::addEdit(const char* name, const QRect& geometry, bool masked)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

QPushButton* AccountFormWindow::addButton(const char* name, const QRect& geometry)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

QString AccountFormWindow::address(const QString& signedInUrl, const char* path) const
{
    if (!signedInUrl.isEmpty()) {
        return signedInUrl;
    }
    return accountHostUrl(m_context.hosts.account, path);
}

void AccountFormWindow::showEvent(QShowEvent* event)
{
    applyTexts();
    QDialog::showEvent(event);
}

void AccountFormWindow::applyTexts()
{
    const int code = m_context.state.LanguageCode;
    setWindowTitle(pickText(code, m_texts.caption));
    for (const NamedText& entry : m_texts.controls) {
        QObject* object = findChild<QObject*>(QString::fromLatin1(entry.objectName));
        const QString value = pickText(code, entry.text);
        if (auto* label = qobject_cast<QLabel*>(object)) {
            label->setText(value);
        } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            button->setText(value);
        }
    }
}

void AccountFormWindow::showOutcome(const FormOutcome& outcome)
{
    const int code = m_context.state.LanguageCode;
    m_context.prompt.message(applicationTitle(code), pickText(code, outcome.message),
                             Prompt::Icon::Warning);
    if (!outcome.focus.isEmpty()) {
        if (auto* field = findChild<QWidget*>(outcome.focus)) {
            field->setFocus();
        }
    }
    if (outcome.closesWindow()) {
        accept();
    }
}

void AccountFormWindow::openPage(const QString& url)
{
    if (!m_context.shell.openUrl(url.toStdString())) {
        const int code = m_context.state.LanguageCode;
        m_context.prompt.message(applicationTitle(code), pickText(code, formmsg::PageNotOpened),
                                 Prompt::Icon::Warning);
    }
}

void AccountFormWindow::sButton2Click()
{
    reject();
}

TForm2::TForm2(const AccountFormContext& context)
  : AccountFormWindow(context, registrationTexts(), "Form2", QSize(kWindowWidth, 330))
{
    addLabel("sLabel1", captionAt(0));
    UserID = addEdit("UserID", fieldAt(0), false);
    addLabel("sLabel2", captionAt(1));
    Upassword = addEdit("Upassword", fieldAt(1), true);
    addLabel("sLabel3", captionAt(2));
    Upassword2 = addEdit("Upassword2", fieldAt(2), true);
    addLabel("sLabel5", captionAt(3));
    User_Mobile = addEdit("User_Mobile", fieldAt(3), false);
    addLabel("sLabel6", captionAt(4));
    Email_Address = addEdit("Email_Address", fieldAt(4), false);
    addLabel("sLabel8", captionAt(5));
    User_QQ = addEdit("User_QQ", fieldAt(5), false);
    addLabel("sLabel7", captionAt(6));
    User_Address = addEdit("User_Address", fieldAt(6), false);
    QLabel* hint = addLabel(
        "sLabel9", QRect(kCaptionLeft, 18 + 7 * kRowStep - 4, kWindowWidth - 2 * kCaptionLeft, 20));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: red;"));

    // The full name sits outside the visible part of the window and is not reached with Tab,
    // so it normally stays empty.
    QLabel* trueName = addLabel("sLabel4", QRect(kWindowWidth + 20, 18, 60, kRowHeight));
    trueName->setText(QStringLiteral("姓名:"));
    User_True = addEdit("User_True", QRect(kWindowWidth + 84, 18, 120, kRowHeight), false);
    User_True->setFocusPolicy(Qt::ClickFocus);

    setTabOrder(UserID, Upassword);
    setTabOrder(Upassword, Upassword2);
    setTabOrder(Upassword2, User_Mobile);
    setTabOrder(User_Mobile, Email_Address);
    setTabOrder(Email_Address, User_QQ);
    setTabOrder(User_QQ, User_Address);
    setTabOrder(User_Address, sButton1);
    setTabOrder(sButton1, sButton2);
    connect(sButton1, &QPushButton::clicked, this, &TForm2::sButton1Click);
}

TForm2::~TForm2() = default;

void TForm2::sButton1Click()
{
    RegistrationInput input;
    input.name = UserID->text();
    input.password = Upassword->text();
    input.confirmation = Upassword2->text();
    input.fullName = User_True->text();
    input.phone = User_Mobile->text();
    input.email = Email_Address->text();
    input.messenger = User_QQ->text();
    input.postalAddress = User_Address->text();
    const QString url = address(m_context.state.RegisterUrl, path::Register);
    showOutcome(
        submitRegistration(input, QString::fromStdString(m_context.shell.currentUserSid()), url));
}

TForm3::TForm3(const AccountFormContext& context)
  : AccountFormWindow(context, topUpTexts(), "Form3", QSize(kWindowWidth, 250))
{
    addLabel("sLabel1", captionAt(0));
    UserID = addEdit("UserID", fieldAt(0), false);
    addLabel("sLabel2", captionAt(1));
    Upassword = addEdit("Upassword", fieldAt(1), true);
    addLabel("sLabel3", captionAt(2));
    mycardid = addEdit("mycardid", fieldAt(2), false);
    addLabel("sLabel4", captionAt(3));
    mycardpass = addEdit("mycardpass", fieldAt(3), false);
    const int linksTop = 18 + 4 * kRowStep;
    sButton3 = addButton("sButton3", QRect(kWindowWidth / 2 - 110, linksTop, 100, 26));
    sButton4 = addButton("sButton4", QRect(kWindowWidth / 2 + 10, linksTop, 100, 26));

    setTabOrder(UserID, Upassword);
    setTabOrder(Upassword, mycardid);
    setTabOrder(mycardid, mycardpass);
    setTabOrder(mycardpass, sButton1);
    setTabOrder(sButton1, sButton2);
    connect(sButton1, &QPushButton::clicked, this, &TForm3::sButton1Click);
    connect(sButton3, &QPushButton::clicked, this, &TForm3::sButton3Click);
    connect(sButton4, &QPushButton::clicked, this, &TForm3::sButton4Click);
}

TForm3::~TForm3() = default;

void TForm3::sButton1Click()
{
    TopUpInput input;
    input.name = UserID->text();
    input.password = Upassword->text();
    input.cardNumber = mycardid->text();
    input.cardPassword = mycardpass->text();
    showOutcome(submitTopUp(input, address(m_context.state.TopUpUrl, path::TopUp)));
}

void TForm3::sButton3Click()
{
    openPage(m_context.hosts.topUpSite + QString::fromLatin1(kTopUpPagePath));
}

void TForm3::sButton4Click()
{
    openPage(m_context.hosts.topUpSite + QString::fromLatin1(kTopUpPagePath));
}

TForm4::TForm4(const AccountFormContext& context)
  : AccountFormWindow(context, passwordChangeTexts(), "Form4", QSize(kWindowWidth, 200))
{
    addLabel("sLabel1", captionAt(0));
    UserID = addEdit("UserID", fieldAt(0), false);
    addLabel("sLabel2", captionAt(1));
    Upassword = addEdit("Upassword", fieldAt(1), true);
    addLabel("sLabel3", captionAt(2));
    Upassword1 = addEdit("Upassword1", fieldAt(2), true);
    addLabel("sLabel4", captionAt(3));
    Upassword2 = addEdit("Upassword2", fieldAt(3), true);

    setTabOrder(UserID, Upassword);
    setTabOrder(Upassword, Upassword1);
    setTabOrder(Upassword1, Upassword2);
    setTabOrder(Upassword2, sButton1);
    setTabOrder(sButton1, sButton2);
    connect(sButton1, &QPushButton::clicked, this, &TForm4::sButton1Click);
}

TForm4::~TForm4() = default;

void TForm4::sButton1Click()
{
    PasswordChangeInput input;
    input.name = UserID->text();
    input.oldPassword = Upassword->text();
    input.newPassword = Upassword1->text();
    input.confirmation = Upassword2->text();
    showOutcome(submitPasswordChange(
        input, address(m_context.state.ChangePasswordUrl, path::ChangePassword)));
}

void openRegistration(const AccountFormContext& context)
{
    TForm2 window(context);
    window.exec();
}

void openTopUp(const AccountFormContext& context)
{
    TForm3 window(context);
    window.exec();
}

void openPasswordChange(const AccountFormContext& context)
{
    TForm4 window(context);
    window.exec();
}

} // namespace qv::service
