// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/update_prompt.h"

#include "common/app_state.h"
#include "common/language.h"
#include "platform/shell.h"
#include "service/account_form_texts.h"
#include "service/http.h"
#include "service/sign_in_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qv::service {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 130;

} // namespace

TForm6::TForm6(AppState& state, platform::Shell& shell, QWidget* parent)
  : QDialog(parent)
  , m_state(state)
  , m_shell(shell)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QString::fromUtf8(update::Caption.chinese));
    sLabel1 = new QLabel(QString::fromUtf8(update::Label.chinese), this);
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    sLabel1->setWordWrap(true);
    sLabel1->setStyleSheet(QStringLiteral("color: red;"));
    sButton1 = new QPushButton(QString::fromUtf8(update::Download.chinese), this);
    sButton1->setObjectName(QStringLiteral("sButton1"));
    sButton2 = new QPushButton(QString::fromUtf8(update::Later.chinese), this);
    sButton2->setObjectName(QStringLiteral("sButton2"));
    downloadurl = new QLineEdit(this);
    downloadurl->setObjectName(QStringLiteral("downloadurl"));
    downloadurl->setReadOnly(true);
    downloadurl->hide();

    // Room for the longest button text of the three languages ("Download").
    sButton1->setMinimumWidth(100);
    sButton2->setMinimumWidth(100);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sButton1);
    buttons->addWidget(sButton2);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sLabel1);
    layout->addWidget(downloadurl);
    layout->addLayout(buttons);
    setFixedSize(kWidth, kHeight);

    connect(sButton1, &QPushButton::clicked, this, &TForm6::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TForm6::sButton2Click);
}

TForm6::~TForm6() = default;

void TForm6::showEvent(QShowEvent* event)
{
    const int code = m_state.LanguageCode;
    setWindowTitle(pickText(code, update::Caption));
    sLabel1->setText(pickText(code, update::Label));
    sButton1->setText(pickText(code, update::Download));
    sButton2->setText(pickText(code, update::Later));
    QDialog::showEvent(event);
}

void TForm6::sButton1Click()
{
    // Only web addresses go to the shell; any other address is not opened, and the choice
    // stands as for an address that was.
    if (isWebAddress(m_state.DownloadUrl) && !m_shell.openUrl(m_state.DownloadUrl.toStdString())) {
        // Nothing would happen on the screen at all: say so, and keep the prompt open with the
        // address so that the user can open it by other means, or go on with "Later".
        showNotOpened();
        return;
    }
    m_state.UpdateChoice = QStringLiteral("2");
    accept();
}

void TForm6::showNotOpened()
{
    sLabel1->setText(pickText(m_state.LanguageCode, formmsg::PageNotOpened));
    downloadurl->setText(m_state.DownloadUrl);
    downloadurl->setCursorPosition(0);
    downloadurl->show();
    // Taller by what the message and the address need at the window's width.
    setFixedSize(kWidth, std::max(kHeight, layout()->totalHeightForWidth(kWidth)));
}

void TForm6::sButton2Click()
{
    reject();
}

} // namespace qv::service
