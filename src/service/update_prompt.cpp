// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/update_prompt.h"

#include "common/app_state.h"
#include "common/language.h"
#include "platform/shell.h"
#include "service/http.h"
#include "service/sign_in_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::service {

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
    layout->addLayout(buttons);
    setFixedSize(320, 130);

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
    // A shell that cannot open the address reports nothing; the choice stands. Only web
    // addresses go to the shell.
    if (isWebAddress(m_state.DownloadUrl)) {
        m_shell.openUrl(m_state.DownloadUrl.toStdString());
    }
    m_state.UpdateChoice = QStringLiteral("2");
    accept();
}

void TForm6::sButton2Click()
{
    reject();
}

} // namespace qv::service
