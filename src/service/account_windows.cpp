// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/account_windows.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "platform/shell.h"
#include "service/request_layer.h"
#include "service/service_request.h"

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
// The layout is derived from these values. kFieldLeft = 16 + 130 + 6 = 152 and kWindowWidth = 152
// + 200 + 16 = 368, so widening the captions widens every window.
constexpr int kCaptionWidth = 130;
constexpr int kFieldLeft = kCaptionLeft + kCaptionWidth + 6;
constexpr int kFieldWidth = 200;
constexpr int kRowHeight = 24;
constexpr int kRowStep = 32;
constexpr int kWindowWidth = kFieldLeft + kFieldWidth + 16;

// Row r starts at y = 18 + 32·r, for example row 3 at 114. Rows are 24 high, which leaves 8 pixels
// between them; fieldAt uses the same rows.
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

// The window has no parent and stays on top. It is centred on the primary screen's available area,
// and when there is no primary screen its position is left to the system. applyTexts here reaches
// only the two buttons, because a subclass adds its labels later; showEvent applies the texts
// again.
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
    // The two 100-pixel buttons sit on either side of the centre with a 20-pixel gap, 44 pixels
    // above the bottom edge. At width 368 they span x 74–174 and 194–294.
    m_submitButton = addButton("sButton1", QRect(size.width() / 2 - 110, buttonTop, 100, 28));
    // Every button from addButton has autoDefault turned off, so focusing Cancel or a link button
    // never makes it the default; Enter in an edit presses Submit.
    m_submitButton->setDefault(true);
    m_cancelButton = addButton("sButton2", QRect(size.width() / 2 + 10, buttonTop, 100, 28));
    connect(m_cancelButton, &QPushButton::clicked, this, &AccountFormWindow::cancel);
    applyTexts();
}

AccountFormWindow::~AccountFormWindow() = default;

QLabel* AccountFormWindow::addLabel(const char* name, const QRect& geometry)
{
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    // PlainText shows the texts literally, so no text is read as markup.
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

// A URL known from the signed-in state is used as it is; only an empty one falls back to the
// account host plus the given path.
QString AccountFormWindow::address(const QString& signedInUrl, const char* path) const
{
    if (!signedInUrl.isEmpty()) {
        return signedInUrl;
    }
    return accountHostUrl(m_context.hosts.account, path);
}

void AccountFormWindow::showEvent(QShowEvent* event)
{
    // The texts are set before the base handler so the window appears in the language current at
    // this showing; the constructor's call alone misses the subclass labels.
    applyTexts();
    QDialog::showEvent(event);
}

void AccountFormWindow::applyTexts()
{
    const int code = m_context.state.languageCode;
    setWindowTitle(pickText(code, m_texts.caption));
    for (const NamedText& entry : m_texts.controls) {
        // A name that matches no child gives null and is skipped. A match that is neither a label
        // nor a button, such as an edit, is left untouched.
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
    const int code = m_context.state.languageCode;
    // Every outcome, success included, is shown with the warning icon.
    m_context.prompt.message(applicationTitle(code), pickText(code, outcome.message),
                             Prompt::Icon::Warning);
    if (!outcome.focus.isEmpty()) {
        if (auto* field = findChild<QWidget*>(outcome.focus)) {
            field->setFocus();
        }
    }
    // Only Done accepts the dialog and ends exec(); refusals and failures keep the window open
    // with the input still in it.
    if (outcome.closesWindow()) {
        accept();
    }
}

void AccountFormWindow::openPage(const QString& url)
{
    if (!m_context.shell.openUrl(url.toStdString())) {
        const int code = m_context.state.languageCode;
        m_context.prompt.message(applicationTitle(code), pickText(code, formmsg::PageNotOpened),
                                 Prompt::Icon::Warning);
    }
}

// The request is a child of the window, so it goes away with the window. Its reply goes through
// formOutcome, which, unlike the submit functions, can report Unknown.
void AccountFormWindow::send(FormKind kind, const QString& url, const FormFields& fields)
{
    m_request = ServiceRequest::post(url, fields, kFormReadTimeoutMs, kShortReplyBytes, this);
    connect(m_request, &ServiceRequest::finished, this, [this, kind](const HttpReply& reply) {
        // m_request is cleared and the busy state dropped before the modal message appears, so the
        // window is idle while the message is up and accept() closes an idle window.
        m_request = nullptr;
        setBusy(false);
        showOutcome(formOutcome(kind, reply));
    });
    setBusy(true);
}

void AccountFormWindow::setBusy(bool busy)
{
    // Only Submit is disabled while busy; Cancel stays enabled so that a waiting form can be
    // abandoned.
    m_submitButton->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void AccountFormWindow::cancel()
{
    reject();
}

void AccountFormWindow::reject()
{
    // reject is virtual, so Escape and the title-bar close button also come here and drop a
    // waiting request.
    if (isBusy()) {
        // Deleting the sender also removes its connection, so the finished handler never runs. The
        // form may still have reached the service.
        delete m_request; // abandons the form on its way
        setBusy(false);
    }
    QDialog::reject();
}

RegistrationWindow::RegistrationWindow(const AccountFormContext& context)
  : AccountFormWindow(context, registrationTexts(), "Form2", QSize(kWindowWidth, 330))
{
    addLabel("sLabel1", captionAt(0));
    m_nameEdit = addEdit("UserID", fieldAt(0), false);
    addLabel("sLabel2", captionAt(1));
    m_passwordEdit = addEdit("Upassword", fieldAt(1), true);
    addLabel("sLabel3", captionAt(2));
    m_confirmationEdit = addEdit("Upassword2", fieldAt(2), true);
    addLabel("sLabel5", captionAt(3));
    m_phoneEdit = addEdit("User_Mobile", fieldAt(3), false);
    addLabel("sLabel6", captionAt(4));
    m_emailEdit = addEdit("Email_Address", fieldAt(4), false);
    addLabel("sLabel8", captionAt(5));
    m_messengerEdit = addEdit("User_QQ", fieldAt(5), false);
    addLabel("sLabel7", captionAt(6));
    m_postalAddressEdit = addEdit("User_Address", fieldAt(6), false);
    // The hint runs under the seven rows at y = 18 + 7·32 − 4 = 238 and spans the window less both
    // margins (368 − 32 = 336 pixels), in red.
    QLabel* hint = addLabel(
        "sLabel9", QRect(kCaptionLeft, 18 + 7 * kRowStep - 4, kWindowWidth - 2 * kCaptionLeft, 20));
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: red;"));

    // The full name sits outside the visible part of the window and is not reached with Tab,
    // so it normally stays empty.
    QLabel* trueName = addLabel("sLabel4", QRect(kWindowWidth + 20, 18, 60, kRowHeight));
    // The text is set here and not from the table, so it stays the same in every language.
    trueName->setText(QStringLiteral("姓名:"));
    m_fullNameEdit = addEdit("User_True", QRect(kWindowWidth + 84, 18, 120, kRowHeight), false);
    // ClickFocus keeps the edit out of the Tab chain, and the setTabOrder calls below leave it out
    // as well.
    m_fullNameEdit->setFocusPolicy(Qt::ClickFocus);

    setTabOrder(m_nameEdit, m_passwordEdit);
    setTabOrder(m_passwordEdit, m_confirmationEdit);
    setTabOrder(m_confirmationEdit, m_phoneEdit);
    setTabOrder(m_phoneEdit, m_emailEdit);
    setTabOrder(m_emailEdit, m_messengerEdit);
    setTabOrder(m_messengerEdit, m_postalAddressEdit);
    setTabOrder(m_postalAddressEdit, submitButton());
    setTabOrder(submitButton(), cancelButton());
    connect(submitButton(), &QPushButton::clicked, this, &RegistrationWindow::submit);
}

RegistrationWindow::~RegistrationWindow() = default;

void RegistrationWindow::submit()
{
    RegistrationInput input;
    input.name = m_nameEdit->text();
    input.password = m_passwordEdit->text();
    input.confirmation = m_confirmationEdit->text();
    input.fullName = m_fullNameEdit->text();
    input.phone = m_phoneEdit->text();
    input.email = m_emailEdit->text();
    input.messenger = m_messengerEdit->text();
    input.postalAddress = m_postalAddressEdit->text();
    // While a form is on its way, another click does nothing, so at most one request runs per
    // window.
    if (isBusy()) {
        return;
    }
    // A refused check is shown and nothing is sent.
    if (const auto problem = checkRegistration(input)) {
        showOutcome(*problem);
        return;
    }
    // The registration carries the SID of the user running the client, taken from the shell.
    send(FormKind::Registration, address(m_context.state.service.registerUrl, path::Register),
         registrationFields(input, QString::fromStdString(m_context.shell.currentUserSid())));
}

TopUpWindow::TopUpWindow(const AccountFormContext& context)
  : AccountFormWindow(context, topUpTexts(), "Form3", QSize(kWindowWidth, 250))
{
    addLabel("sLabel1", captionAt(0));
    m_nameEdit = addEdit("UserID", fieldAt(0), false);
    addLabel("sLabel2", captionAt(1));
    m_passwordEdit = addEdit("Upassword", fieldAt(1), true);
    addLabel("sLabel3", captionAt(2));
    m_cardNumberEdit = addEdit("mycardid", fieldAt(2), false);
    addLabel("sLabel4", captionAt(3));
    m_cardPasswordEdit = addEdit("mycardpass", fieldAt(3), false);
    // The two link buttons sit in a fifth row, at y = 18 + 4·32 = 146, above Submit and Cancel.
    const int linksTop = 18 + 4 * kRowStep;
    QPushButton* onlineTopUpButton =
        addButton("sButton3", QRect(kWindowWidth / 2 - 110, linksTop, 100, 26));
    QPushButton* buyCardButton =
        addButton("sButton4", QRect(kWindowWidth / 2 + 10, linksTop, 100, 26));

    setTabOrder(m_nameEdit, m_passwordEdit);
    setTabOrder(m_passwordEdit, m_cardNumberEdit);
    setTabOrder(m_cardNumberEdit, m_cardPasswordEdit);
    setTabOrder(m_cardPasswordEdit, submitButton());
    setTabOrder(submitButton(), cancelButton());
    connect(submitButton(), &QPushButton::clicked, this, &TopUpWindow::submit);
    // Both link buttons open the same page.
    connect(onlineTopUpButton, &QPushButton::clicked, this, &TopUpWindow::openTopUpPage);
    connect(buyCardButton, &QPushButton::clicked, this, &TopUpWindow::openTopUpPage);
}

TopUpWindow::~TopUpWindow() = default;

void TopUpWindow::submit()
{
    TopUpInput input;
    input.name = m_nameEdit->text();
    input.password = m_passwordEdit->text();
    input.cardNumber = m_cardNumberEdit->text();
    input.cardPassword = m_cardPasswordEdit->text();
    if (isBusy()) {
        return;
    }
    if (const auto problem = checkTopUp(input)) {
        showOutcome(*problem);
        return;
    }
    send(FormKind::TopUp, address(m_context.state.service.topUpUrl, path::TopUp),
         topUpFields(input));
}

void TopUpWindow::openTopUpPage()
{
    // The page address is the top-up site followed by kTopUpPagePath; when no program opens it,
    // openPage shows PageNotOpened.
    openPage(m_context.hosts.topUpSite + QString::fromLatin1(kTopUpPagePath));
}

PasswordChangeWindow::PasswordChangeWindow(const AccountFormContext& context)
  : AccountFormWindow(context, passwordChangeTexts(), "Form4", QSize(kWindowWidth, 200))
{
    addLabel("sLabel1", captionAt(0));
    m_nameEdit = addEdit("UserID", fieldAt(0), false);
    addLabel("sLabel2", captionAt(1));
    m_oldPasswordEdit = addEdit("Upassword", fieldAt(1), true);
    addLabel("sLabel3", captionAt(2));
    m_newPasswordEdit = addEdit("Upassword1", fieldAt(2), true);
    addLabel("sLabel4", captionAt(3));
    m_confirmationEdit = addEdit("Upassword2", fieldAt(3), true);

    setTabOrder(m_nameEdit, m_oldPasswordEdit);
    setTabOrder(m_oldPasswordEdit, m_newPasswordEdit);
    setTabOrder(m_newPasswordEdit, m_confirmationEdit);
    setTabOrder(m_confirmationEdit, submitButton());
    setTabOrder(submitButton(), cancelButton());
    connect(submitButton(), &QPushButton::clicked, this, &PasswordChangeWindow::submit);
}

PasswordChangeWindow::~PasswordChangeWindow() = default;

void PasswordChangeWindow::submit()
{
    PasswordChangeInput input;
    input.name = m_nameEdit->text();
    input.oldPassword = m_oldPasswordEdit->text();
    input.newPassword = m_newPasswordEdit->text();
    input.confirmation = m_confirmationEdit->text();
    if (isBusy()) {
        return;
    }
    if (const auto problem = checkPasswordChange(input)) {
        showOutcome(*problem);
        return;
    }
    send(FormKind::PasswordChange,
         address(m_context.state.service.changePasswordUrl, path::ChangePassword),
         passwordChangeFields(input));
}

void openRegistration(const AccountFormContext& context)
{
    // The window lives on the stack: exec blocks until accept or reject, and the window is
    // destroyed on return together with any child request.
    RegistrationWindow window(context);
    window.exec();
}

void openTopUp(const AccountFormContext& context)
{
    TopUpWindow window(context);
    window.exec();
}

void openPasswordChange(const AccountFormContext& context)
{
    PasswordChangeWindow window(context);
    window.exec();
}

} // namespace qv::service
