// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/speed_test_window.h"

#include "catalogue/latency_texts.h"
#include "common/app_state.h"

#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::catalogue {

SpeedTestWindow::SpeedTestWindow(const AppState& state, QWidget* parent)
  : QWidget(parent, Qt::Window)
  , m_state(state)
{
    setObjectName(QStringLiteral("Form1"));
    resize(330, 230);
    auto* layout = new QVBoxLayout(this);
    m_resultList = new QListWidget(this);
    m_resultList->setObjectName(QStringLiteral("ListBox1"));
    m_retestButton = new QPushButton(this);
    m_retestButton->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(m_resultList);
    layout->addWidget(m_retestButton, 0, Qt::AlignHCenter);
    connect(m_retestButton, &QPushButton::clicked, this, &SpeedTestWindow::retest);
    applyTexts();
}

void SpeedTestWindow::applyTexts()
{
    setWindowTitle(pickText(m_state.languageCode, latency_text::FormTitle));
    m_retestButton->setText(pickText(m_state.languageCode, latency_text::RetryTest));
    // The button takes the width of its new text now, not at the next turn of the event loop:
    // the window is often already on the screen when its language changes.
    layout()->activate();
}

void SpeedTestWindow::retest()
{
    m_resultList->clear();
    emit retestRequested();
}

void SpeedTestWindow::clearResults()
{
    m_resultList->clear();
}

void SpeedTestWindow::addResult(const QString& line)
{
    m_resultList->addItem(line);
}

void SpeedTestWindow::showEvent(QShowEvent* event)
{
    applyTexts();
    QWidget::showEvent(event);
}

} // namespace qv::catalogue
