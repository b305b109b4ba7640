// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's wiring of the line catalogue and the latency measurement: the widgets they
// read and fill, the menu items that run them and the texts they report back.
#include "app/main_window.h"
#include "app/status_presenter.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_widgets_view.h"
#include "catalogue/latency_meter.h"
#include "platform/platform.h"
#include "service/http.h"
#include "service/service_request.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace qv::app {

void MainWindow::createLineCatalogue()
{
    // The line catalogue decides what the area selectors, the area bar and the line list show;
    // the view over the window's line widgets shows it and forwards their events.
    catalogue::CatalogueWidgets lineWidgets;
    lineWidgets.areaBox = areaBox;
    lineWidgets.secondAreaBox = areaListBox;
    lineWidgets.lineBox = lineBox;
    lineWidgets.gameBox = gameBox;
    lineWidgets.lineList = lineList;
    lineWidgets.searchEdit = searchEdit;
    lineWidgets.searchButton = searchButton;
    lineWidgets.areaBarContainer = areaBarHost;
    lineWidgets.lineMenu = lineListMenu;
    lineWidgets.singleTestAction = singleTestAction;
    lineWidgets.connectAction = connectLineAction;
    lineWidgets.copyNameAction = copyLineNameAction;
    m_lineView = new catalogue::CatalogueWidgetsView(lineWidgets, this);
    // The refresh fetches the catalogue in the background; a catalogue may run to megabytes.
    const auto fetch = [](const QString& url, QObject* context,
                          catalogue::Catalogue::TextReceiver receiver) {
        auto* request = service::ServiceRequest::get(url, service::kDocumentReadTimeoutMs,
                                                     service::kMaxReplyBytes, context);
        QObject::connect(request, &service::ServiceRequest::finished, context,
                         [receiver = std::move(receiver)](const service::HttpReply& reply) {
                             receiver(reply.ok() ? reply.text : QString());
                         });
    };
    m_catalogue =
        new catalogue::Catalogue(m_state, m_prompt, *m_platform.registry, fetch, *m_lineView, this);
    m_lineView->attach(*m_catalogue);
    connect(m_catalogue, &catalogue::Catalogue::lineShown, m_status, &StatusPresenter::showLine);
    // The latency measurement: the batch on batchTestButton, the single test on singleTestButton
    // and the line menu; it reads the current line and area and reports what the buttons and
    // the pool status label show.
    catalogue::LatencyWindow latencyWindow;
    latencyWindow.currentLine = [this] { return lineBox->currentText(); };
    latencyWindow.currentArea = [this] { return areaBox->currentText(); };
    latencyWindow.focusLineBox = [this] { lineBox->setFocus(); };
    latencyWindow.dialogParent = this;
    m_latency = new catalogue::LatencyMeter(m_state, m_prompt, *m_platform.icmp, *m_platform.timers,
                                            *m_catalogue->model(), std::move(latencyWindow), this);
    connect(batchTestButton, &QPushButton::clicked, m_latency,
            &catalogue::LatencyMeter::toggleBatch);
    connect(singleTestButton, &QPushButton::clicked, m_latency,
            &catalogue::LatencyMeter::startSingleTest);
    connect(m_latency, &catalogue::LatencyMeter::batchCaptionChanged, batchTestButton,
            &QPushButton::setText);
    connect(m_latency, &catalogue::LatencyMeter::poolStatusChanged, latencyStateLabel,
            &QLabel::setText);
    connect(m_latency, &catalogue::LatencyMeter::singleTestRunningChanged, singleTestButton,
            [this](bool running) { singleTestButton->setEnabled(!running); });
    connect(refreshLinesAction, &QAction::triggered, m_catalogue, &catalogue::Catalogue::refresh);
    connect(singleTestAction, &QAction::triggered, m_latency,
            &catalogue::LatencyMeter::startSingleTest);
    connect(m_catalogue, &catalogue::Catalogue::headerSorted, m_latency,
            &catalogue::LatencyMeter::showPoolStatus);
}

} // namespace qv::app
