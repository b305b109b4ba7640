// SPDX-License-Identifier: GPL-3.0-or-later
// The main window in the tray: the tray icon and its balloons (also the problems a start found),
// minimising to the tray, the exit from the tray's menu, and the rotation hot key.
#include "app/main_window.h"
#include "app/main_window_texts.h"
#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "dialer/dialer.h"
#include "platform/platform.h"

#include <QAction>
#include <QEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace qv::app {

void MainWindow::followNotificationArea()
{
    // About and Exit live in the tray icon's menu. Without a notification area the help menu
    // carries them instead, so they stay reachable; it leaves again when the area appears.
    const bool tray = trayAvailable();
    if (!tray && !helpMenu->actions().contains(exitAction)) {
        for (QAction* item : {tutorialAction, faqAction, readmeAction, newsAction}) {
            item->setVisible(false);
        }
        helpMenu->addAction(exitAction);
    }
    helpMenu->menuAction()->setVisible(!tray);
}

bool MainWindow::trayAvailable() const
{
    return trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    // While the tray icon is shown, a minimised window leaves the task bar and lives in the tray.
    // Without a notification area it stays an ordinary minimised window, so it can always be found.
    if ((windowState() & Qt::WindowMinimized) && trayAvailable()) {
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // Hidden in the tray, the banner and news pages would keep the browser engine drawing and
    // running their scripts for nobody, many times a second for hours: they are frozen and wake
    // when the window is shown again.
    // The engine freezes only a page it knows to be hidden, which it may learn later than this.
    for (QWebEngineView* view : {bannerView, newsView}) {
        view->page()->setVisible(false);
        view->page()->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    }
}

void MainWindow::wakePages()
{
    for (QWebEngineView* view : {bannerView, newsView}) {
        view->page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        view->page()->setVisible(view->isVisible());
    }
}

void MainWindow::minimizeToTray()
{
    setWindowState(windowState() | Qt::WindowMinimized);
}

void MainWindow::restoreFromTray()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::tellAtFirstShow(const QString& text)
{
    m_firstShowNotices << text;
}

void MainWindow::tellOfStartProblems()
{
    for (const QString& text : std::exchange(m_firstShowNotices, {})) {
        if (trayAvailable() && QSystemTrayIcon::supportsMessages()) {
            showBalloon(caption(), text);
        } else {
            m_prompt.notice(caption(), text, Prompt::Icon::Warning);
        }
    }
    // Said once, in the window: otherwise a user could lose the rotation settings unawares.
    const int code = m_state.languageCode;
    for (const platform::DamagedSettings& damaged : m_platform.registry->takeDamagedSettings()) {
        const QString file = QString::fromStdString(damaged.file);
        const QString text = damaged.keptAs.empty()
                                 ? pickText(code, msg::SettingsDamagedUnsaved).arg(file)
                                 : pickText(code, msg::SettingsDamaged)
                                       .arg(file, QString::fromStdString(damaged.keptAs));
        m_prompt.message(caption(), text, Prompt::Icon::Warning);
    }
}

void MainWindow::setTrayHint(const QString& text)
{
    trayIcon->setToolTip(text);
}

void MainWindow::showBalloon(const QString& title, const QString& text)
{
    if (trayAvailable() && QSystemTrayIcon::supportsMessages()) {
        trayIcon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    }
    m_lastBalloon = {title, text};
}

void MainWindow::exitFromTray()
{
    // A connection is taken down first, so the close asks no question.
    if (m_state.dial.connected) {
        m_dialer->disconnectLine();
    }
    close();
}

void MainWindow::showFromTray()
{
    restoreFromTray();
}

Status MainWindow::registerRotationHotKey(std::uint16_t key)
{
    const std::uint16_t atom = m_platform.hotKeys->addAtom("MyHotKey");
    m_state.hotKeyId = atom - 0xC000;
    Status registered = m_platform.hotKeys->registerKey(m_state.hotKeyId, key);
    if (!registered) {
        qCWarning(lcApp) << "the rotation hot key could not be registered:"
                         << QString::fromStdString(registered.error().message);
    }
    return registered;
}

void MainWindow::pollHotKeys()
{
    for (const int id : m_platform.hotKeys->takePressed()) {
        if (id == m_state.hotKeyId) {
            onRotationHotKey();
        }
    }
}

void MainWindow::onRotationHotKey()
{
    changeLineAction->trigger();
}

} // namespace qv::app
