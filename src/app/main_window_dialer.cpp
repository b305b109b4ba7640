// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's wiring of the dialer: the widgets and timers it drives, the window
// operations it asks for, and the commands that connect and disconnect.
#include "app/main_window.h"
#include "catalogue/catalogue.h"
#include "catalogue/latency_meter.h"
#include "common/app_state.h"
#include "dialer/dialer.h"
#include "dialer/line_changer.h"
#include "dialer/service_preparation.h"
#include "platform/platform.h"
#include "runtime/delay.h"
#include "service/expiry_check.h"
#include "service/session_heartbeat.h"

#include <QAction>
#include <QPushButton>
#include <chrono>
#include <memory>
#include <thread>

namespace qv::app {

void MainWindow::createDialer()
{
    dialer::DialerWidgets w;
    w.lineBox = lineBox;
    w.areaBox = areaBox;
    w.routeModeBox = routeModeBox;
    w.strongEncryptionCheck = strongEncryptionCheck;
    w.modeOneButton = modeOneButton;
    w.modeTwoButton = modeTwoButton;
    w.connectButton = connectButton;
    w.disconnectButton = disconnectButton;
    w.singleTestButton = singleTestButton;
    w.batchTestButton = batchTestButton;
    w.lineList = lineList;
    w.searchEdit = searchEdit;
    w.searchButton = searchButton;
    w.gameBox = gameBox;
    w.gameButton = gameButton;
    w.statusLabel = statusLabel;
    w.lineLabel = lineLabel;
    w.trafficLabel = trafficLabel;
    w.heartbeatTimer = m_heartbeat->timer();
    w.expiryTimer = m_expiry->timer();
    w.redialTimer = m_changer->redialTimer;
    w.rotationTimer = m_changer->rotationTimer;

    dialer::DialerWindow win;
    win.setStatusPanel = [this](int panel, const QString& text) { setStatusPanel(panel, text); };
    win.caption = [this] { return windowTitle(); };
    win.setTrayHint = [this](const QString& text) { setTrayHint(text); };
    win.showBalloon = [this](const QString& title, const QString& text) {
        showBalloon(title, text);
    };
    win.minimizeToTray = [this] { minimizeToTray(); };
    win.focusedLine = [this] { return m_catalogue->focusedRowId(); };
    win.stopLatencyBatch = [this] { m_latency->stopBatch(); };
    win.onRotationTick = [this] { m_changer->onRotationTick(); };

    dialer::DialerServices services;
    services.now = [] { return QDateTime::currentDateTime(); };
    services.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    services.delayWithMessages = [this](int ms) {
        (void)DelayWithMessages(*m_platform.timers, ms); // an ending program ends the wait early
    };
    // The L2TP preparation, shared by the connect procedure and the hidden menu command.
    auto preparation = std::make_shared<dialer::ServicePreparation>(
        m_state, *m_platform.registry, *m_platform.services,
        [this](int ms) { return DelayWithMessages(*m_platform.timers, ms) == DelayEnd::Elapsed; });
    services.restartTunnelServices = [preparation] { return preparation->restartTunnelServices(); };
    m_dialer = new dialer::Dialer(m_state, m_platform, m_prompt, *m_routes, w, std::move(win),
                                  std::move(services), this);
    m_changer->attachDialer(m_dialer);

    connect(connectButton, &QPushButton::clicked, m_dialer, &dialer::Dialer::connectLine);
    connect(disconnectButton, &QPushButton::clicked, m_dialer, &dialer::Dialer::disconnectLine);
    connect(changeConnectButton, &QPushButton::clicked, m_dialer, &dialer::Dialer::connectForChange);
    connect(trayConnectAction, &QAction::triggered, m_dialer, &dialer::Dialer::connectLine);
    connect(connectLineAction, &QAction::triggered, m_dialer, &dialer::Dialer::connectLine);
    connect(trayDisconnectAction, &QAction::triggered, m_dialer, &dialer::Dialer::disconnectLine);
    connect(forceL2tpAction, &QAction::triggered, this,
            [this, preparation] { preparation->forceL2tpSettings(m_prompt); });
}

} // namespace qv::app
