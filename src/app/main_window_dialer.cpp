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

#include <QAction>
#include <QPushButton>
#include <chrono>
#include <memory>
#include <thread>

namespace qv::app {

void Tfrmmain::createDialer()
{
    dialer::DialerWidgets w;
    w.IPAddrTxt = IPAddrTxt;
    w.AreaTxt2 = AreaTxt2;
    w.routetype = routetype;
    w.sCheckBox1 = sCheckBox1;
    w.rb_pptp = rb_pptp;
    w.rb_lp2p = rb_lp2p;
    w.btn_conn = btn_conn;
    w.btn_disconn = btn_disconn;
    w.cesu = cesu;
    w.btn_speed = btn_speed;
    w.vt1 = vt1;
    w.linenametxt = linenametxt;
    w.linenamesearch = linenamesearch;
    w.com_game = com_game;
    w.btn_zz = btn_zz;
    w.statuslabel = statuslabel;
    w.linelabel = linelabel;
    w.datalabel = datalabel;
    w.statuscheck = statuscheck;
    w.datecheck = datecheck;
    w.autodialstatus = autodialstatus;
    w.autochangeline = autochangeline;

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
    win.autochangelineTimer = [this] { m_changer->autochangelineTimer(); };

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
    services.restartnetsvcs = [preparation] { return preparation->restartnetsvcs(); };
    m_dialer = new dialer::Dialer(m_state, m_platform, m_prompt, *m_routes, w, std::move(win),
                                  std::move(services), this);
    m_changer->attachDialer(m_dialer);

    // The watch timers belong to the dialer.
    dialupstatus = m_dialer->dialupstatus;
    dialupcheck = m_dialer->dialupcheck;
    rast12 = m_dialer->rast12;
    Timer2 = m_dialer->Timer2;

    connect(btn_conn, &QPushButton::clicked, m_dialer, &dialer::Dialer::btn_connClick);
    connect(btn_disconn, &QPushButton::clicked, m_dialer, &dialer::Dialer::btn_disconnClick);
    connect(btn_conn2, &QPushButton::clicked, m_dialer, &dialer::Dialer::btn_conn2Click);
    connect(N5, &QAction::triggered, m_dialer, &dialer::Dialer::btn_connClick);
    connect(N18, &QAction::triggered, m_dialer, &dialer::Dialer::btn_connClick);
    connect(N6, &QAction::triggered, m_dialer, &dialer::Dialer::btn_disconnClick);
    connect(L2TPQ1, &QAction::triggered, this,
            [this, preparation] { preparation->L2TPQ1Click(m_prompt); });
}

} // namespace qv::app
