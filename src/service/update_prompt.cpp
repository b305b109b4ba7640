// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/update_prompt.h"

#include "common/app_state.h"
#include "common/language.h"
#include "common/text_helpers.h"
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

UpdatePrompt::UpdatePrompt(AppState& state, platform::Shell& shell, QWidget* parent)
  : QDialog(parent)
  , m_state(state)
  , m_shell(shell)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QString::fromUtf8(update::Caption.chinese));
    m_messageLabel = new QLabel(QString::fromUtf8(update::Label.chinese), this);
    m_messageLabel->setObjectName(QStringLiteral("sLabel1"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("color: red;"));
    m_downloadButton = new QPushButton(QString::fromUtf8(update::Download.chinese), this);
    m_downloadButton->setObjectName(QStringLiteral("sButton1"));
    m_laterButton = new QPushButton(QString::fromUtf8(update::Later.chinese), this);
    m_laterButton->setObjectName(QStringLiteral("sButton2"));
    m_downloadUrlEdit = new QLineEdit(this);
    m_downloadUrlEdit->setObjectName(QStringLiteral("downloadurl"));
    m_downloadUrlEdit->setReadOnly(true);
    m_downloadUrlEdit->hide();

    // Room for the longest button text of the three languages ("Download").
    m_downloadButton->setMinimumWidth(100);
    m_laterButton->setMinimumWidth(100);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_downloadButton);
    buttons->addWidget(m_laterButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_downloadUrlEdit);
    layout->addLayout(buttons);
    setFixedSize(kWidth, kHeight);

    connect(m_downloadButton, &QPushButton::clicked, this, &UpdatePrompt::download);
    connect(m_laterButton, &QPushButton::clicked, this, &UpdatePrompt::later);
}

UpdatePrompt::~UpdatePrompt() = default;

void UpdatePrompt::showEvent(QShowEvent* event)
{
    const int code = m_state.languageCode;
    setWindowTitle(pickText(code, update::Caption));
    m_messageLabel->setText(pickText(code, update::Label));
    m_downloadButton->setText(pickText(code, update::Download));
    m_laterButton->setText(pickText(code, update::Later));
    QDialog::showEvent(event);
}

void UpdatePrompt::download()
{
    // Only web addresses go to the shell; any other address is not opened, and the choice
    // stands as for an address that was.
    if (isWebAddress(m_state.service.downloadUrl) &&
        !m_shell.openUrl(m_state.service.downloadUrl.toStdString())) {
        // Nothing would happen on the screen at all: say so, and keep the prompt open with the
        // address so that the user can open it by other means, or go on with "Later".
        showNotOpened();
        return;
    }
    m_state.updateChoice = QStringLiteral("2");
    accept();
}

void UpdatePrompt::showNotOpened()
{
    m_messageLabel->setText(pickText(m_state.languageCode, formmsg::PageNotOpened));
    m_downloadUrlEdit->setText(ShownServiceText(m_state.service.downloadUrl));
    m_downloadUrlEdit->setCursorPosition(0);
    m_downloadUrlEdit->show();
    // Taller by what the message and the address need at the window's width.
    setFixedSize(kWidth, std::max(kHeight, layout()->totalHeightForWidth(kWidth)));
}

void UpdatePrompt::later()
{
    reject();
}

} // namespace qv::service
