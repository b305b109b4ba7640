// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's wiring of the dialer: the line it reads, the reports it shows, the window
// operations that follow its reports, and the commands that connect and disconnect.
#include "app/dial_panel.h"
#include "app/main_window.h"
#include "app/status_presenter.h"
#include "catalogue/catalogue.h"
#include "catalogue/latency_meter.h"
#include "common/app_state.h"
#include "dialer/dialer.h"
#include "dialer/line_changer.h"
#include "dialer/service_preparation.h"
#include "platform/platform.h"
#include "runtime/delay.h"
#include "service/expiry_check.h"
#include "service/line_check.h"
#include "service/session_heartbeat.h"

#include <QAction>
#include <QPushButton>
#include <memory>

namespace qv::app {

void MainWindow::createDialer()
{
    m_dialPanel =
        std::make_unique<DialPanel>(DialPanel::Controls{lineBox,
                                                        areaBox,
                                                        routeModeBox,
                                                        strongEncryptionCheck,
                                                        modeOneButton,
                                                        modeTwoButton,
                                                        connectButton,
                                                        disconnectButton,
                                                        singleTestButton,
                                                        batchTestButton,
                                                        lineList,
                                                        searchEdit,
                                                        searchButton,
                                                        gameBox,
                                                        gameButton,
                                                        {changeConnectButton},
                                                        {trayConnectAction, connectLineAction},
                                                        {trayDisconnectAction}});
    dialer::DialerWindow win;
    win.choice = [this] { return m_dialPanel->choice(); };
    win.focusLineBox = [this] { m_dialPanel->focusLineBox(); };
    win.focusedLine = [this] { return m_catalogue->focusedRowId(); };

    dialer::DialerServices services;
    services.now = [] { return QDateTime::currentDateTime(); };
    // The wait for a hung-up connection to go keeps the window working; the dialer's state says
    // what a request meets meanwhile.
    services.hangUpWait = [this](int ms) {
        (void)DelayWithMessages(*m_platform.timers, ms); // an ending program ends the wait early
    };
    services.delayWithMessages = [this](int ms) {
        (void)DelayWithMessages(*m_platform.timers, ms); // an ending program ends the wait early
    };
    // The line check runs off the window's thread, which keeps answering meanwhile; its reply
    // goes to the dialer's waiting step. The request belongs to the dialer, so the program's end
    // abandons it and nothing is dialed after.
    services.checkLine = [this](const dialer::LineCheckRequest& request,
                                const std::function<void(dialer::LineCheckReply)>& done) {
        (void)service::startLineCheck(request.host, request.server, request.accountName,
                                      request.accountPassword, request.checkCode, m_dialer,
                                      [done](const QString& reply) { done(reply); });
    };
    // The L2TP preparation of the hidden menu command. A connect only writes the parameter: the
    // client's L2TP dials run an L2TP daemon of their own without IPsec, so restarting the
    // system's IPsec and L2TP services would serve none of them and drop other tunnels (and start
    // a disabled L2TP service that takes its port). Its waits end at once when the connect they
    // belong to is stopped (Disconnect, close).
    auto preparation = std::make_shared<dialer::ServicePreparation>(
        m_state, *m_platform.registry, *m_platform.services, [this](int ms) {
            if (m_dialer) {
                return m_dialer->waitInStep(ms);
            }
            return DelayWithMessages(*m_platform.timers, ms) == DelayEnd::Elapsed;
        });
    m_dialer = new dialer::Dialer(m_state, m_platform, m_prompt, *m_routes, std::move(win),
                                  std::move(services), this);
    showDialer(*m_dialer, *m_dialPanel, *m_status);
    m_changer->attachDialer(m_dialer);

    // The checks of a connection watch only credentials the service issued.
    connect(m_dialer, &dialer::Dialer::connected, m_heartbeat,
            &service::SessionHeartbeat::watchConnection);
    connect(m_dialer, &dialer::Dialer::connected, m_expiry, &service::ExpiryCheck::watchConnection);
    connect(m_dialer, &dialer::Dialer::watchStopped, m_heartbeat, &service::SessionHeartbeat::stop);
    connect(m_dialer, &dialer::Dialer::watchStopped, m_expiry, &service::ExpiryCheck::stop);
    connect(m_dialer, &dialer::Dialer::connectionAnnounced, this,
            [this](const QString& notice, bool toTray) {
                if (toTray) {
                    minimizeToTray();
                }
                setTrayHint(windowTitle());
                showBalloon(windowTitle(), notice);
                m_latency->stopBatch();
            });

    connect(connectButton, &QPushButton::clicked, m_dialer, &dialer::Dialer::connectLine);
    connect(disconnectButton, &QPushButton::clicked, m_dialer, &dialer::Dialer::disconnectLine);
    connect(changeConnectButton, &QPushButton::clicked, m_dialer,
            &dialer::Dialer::connectForChange);
    connect(trayConnectAction, &QAction::triggered, m_dialer, &dialer::Dialer::connectLine);
    connect(connectLineAction, &QAction::triggered, m_dialer, &dialer::Dialer::connectLine);
    connect(trayDisconnectAction, &QAction::triggered, m_dialer, &dialer::Dialer::disconnectLine);
    connect(forceL2tpAction, &QAction::triggered, this,
            [this, preparation] { preparation->forceL2tpSettings(m_prompt); });
}

} // namespace qv::app
