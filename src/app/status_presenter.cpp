// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/status_presenter.h"

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace qv::app {

namespace {

// A live connection shows red, no connection blue.
const QColor kLive(220, 0, 0);
const QColor kIdle(0, 0, 220);

void colour(QLabel* label, const QColor& c)
{
    // Only WindowText, the colour QLabel draws its text in, changes; the label's other palette
    // roles stay as they were.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

} // namespace

StatusPresenter::StatusPresenter(Labels labels, QObject* parent)
  : QObject(parent)
  , m_labels(labels)
{
    // The object name lets the window find the presenter with findChild.
    setObjectName(QStringLiteral("statusPresenter"));
    // The status line is always red.
    colour(m_labels.status, kLive);
}

StatusPresenter::~StatusPresenter() = default;

void StatusPresenter::showStatus(const QString& text)
{
    m_labels.status->setText(text);
}

void StatusPresenter::showLine(const QString& text)
{
    m_labels.line->setText(text);
}

void StatusPresenter::showTraffic(const QString& text)
{
    // Panel 1 gets the same text but keeps its own colour. The traffic and line labels turn red.
    m_labels.panel1->setText(text);
    colour(m_labels.traffic, kLive);
    m_labels.traffic->setText(text);
    colour(m_labels.line, kLive);
}

void StatusPresenter::clearTraffic()
{
    // Only the text goes; the label keeps its colour until showDisconnected or showTraffic.
    m_labels.traffic->clear();
}

// Every panel number other than 0, such as 2 or -1, writes panel 1.
void StatusPresenter::showPanel(int panel, const QString& text)
{
    (panel == 0 ? m_labels.panel0 : m_labels.panel1)->setText(text);
}

QString StatusPresenter::panel(int panel) const
{
    return (panel == 0 ? m_labels.panel0 : m_labels.panel1)->text();
}

void StatusPresenter::showDisconnected()
{
    // The status label stays red, and both labels keep their texts.
    colour(m_labels.line, kIdle);
    colour(m_labels.traffic, kIdle);
}

} // namespace qv::app
