// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/speed_test_window.h"

#include "catalogue/latency_texts.h"
#include "common/app_state.h"

#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::catalogue {

TForm1::TForm1(const AppState& state, QWidget* parent)
  : QWidget(parent, Qt::Window)
  , m_state(state)
{
    setObjectName(QStringLiteral("Form1"));
    resize(330, 230);
    auto* layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(ListBox1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    FormShow();
}

void TForm1::FormShow()
{
    setWindowTitle(pickText(m_state.LanguageCode, latency_text::FormTitle));
    Button1->setText(pickText(m_state.LanguageCode, latency_text::RetryTest));
    // The button takes the width of its new text now, not at the next turn of the event loop:
    // the window is often already on the screen when its language changes.
    layout()->activate();
}

void TForm1::Button1Click()
{
    ListBox1->clear();
    emit retestRequested();
}

void TForm1::showEvent(QShowEvent* event)
{
    FormShow();
    QWidget::showEvent(event);
}

} // namespace qv::catalogue
