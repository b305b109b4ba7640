// SPDX-License-Identifier: GPL-3.0-or-later
// Times of the line catalogue on a generated catalogue of 10,000 lines in 50 areas (and one with
// areas of 2,000 lines): parsing, switching areas, and sorting 10,000 rows. Each figure is printed
// beside a baseline measured in the same run on the same data.
#include "catalogue/area_bar.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_widgets_view.h"
#include "catalogue/line_document.h"
#include "catalogue/line_fixtures.h"
#include "catalogue/line_list_model.h"
#include "common/app_state.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "platform/fake/memory_registry.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <random>
#include <vector>

using namespace qv;

namespace {

class SilentPrompt final : public Prompt
{
public:
    void message(const QString&, const QString&, Icon) override {}
    Answer question(const QString&, const QString&) override { return Answer::Yes; }
    void notice(const QString&, const QString&, Icon) override {}
};

// Wall times of runs of the task in milliseconds, sorted; prepare runs untimed before each run.
std::vector<double> runTimes(int runs, const std::function<void()>& task,
                             const std::function<void()>& prepare = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare) {
            prepare();
        }
        const auto start = std::chrono::steady_clock::now();
        task();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times;
}

double median(const std::vector<double>& sorted)
{
    return sorted[sorted.size() / 2];
}

// Median wall time of runs of the task, in milliseconds.
double medianMs(int runs, const std::function<void()>& task,
                const std::function<void()>& prepare = {})
{
    return median(runTimes(runs, task, prepare));
}

void report(const char* what, double ms, const char* baselineWhat, double baselineMs)
{
    std::printf("%-44s %9.3f ms   baseline %-42s %9.3f ms   ratio %6.1f\n", what, ms, baselineWhat,
                baselineMs, baselineMs > 0 ? ms / baselineMs : 0.0);
}

// The main window's widgets the catalogue drives, with a catalogue over them.
struct Window
{
    Window(AppState& state, Prompt& prompt, platform::Registry& registry)
    {
        auto* layout = new QVBoxLayout(&root);
        widgets.areaBox = new QComboBox;
        widgets.secondAreaBox = new QComboBox;
        widgets.lineBox = new QComboBox;
        widgets.gameBox = new QComboBox;
        widgets.searchEdit = new QLineEdit;
        widgets.searchButton = new QPushButton;
        widgets.areaBarContainer = new QWidget;
        widgets.lineList = new QTreeView;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 widgets.areaBox, widgets.secondAreaBox, widgets.lineBox, widgets.gameBox,
                 widgets.searchEdit, widgets.searchButton, widgets.areaBarContainer,
                 widgets.lineList}) {
            layout->addWidget(w);
        }
        root.resize(600, 800);
        view.emplace(widgets);
        catalogue.emplace(state, prompt, registry, nullptr, *view);
        view->attach(*catalogue);
        root.show();
    }
    QWidget root;
    catalogue::CatalogueWidgets widgets;
    std::optional<catalogue::CatalogueWidgetsView> view;
    std::optional<catalogue::Catalogue> catalogue;
};

} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays with the process, so that no figure pays for the system handing pages
    // back and forth (which on a busy machine swamps the work being measured).
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_MMAP_THRESHOLD, 1 << 30);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    constexpr int kRuns = 15;

    const QString text = test::generateCatalogue(50, 200);
    const QString wide = test::generateCatalogue(5, 2000);
    std::printf("catalogue: 50 areas x 200 lines, %lld characters; wide: 5 areas x 2000 lines\n\n",
                static_cast<long long>(text.size()));

    // Parsing against cutting the same text into lines, for a catalogue of ASCII names and for one
    // of Chinese names (as the service sends them). Both are warmed up first and then run many
    // times; the fastest run of each is the cost of the work itself (on a busy machine the median
    // mostly measures the neighbours), and the medians follow on a line of their own.
    const QString chinese = test::generateCatalogue(50, 200, true);
    for (const auto& [label, source] : {std::pair{"parse 10,000 lines", &text},
                                        std::pair{"parse 10,000 lines, Chinese names", &chinese}}) {
        const auto split = [&] {
            const QStringList lines = source->split(u'\n');
            if (lines.isEmpty()) {
                std::abort();
            }
        };
        const auto parse = [&] {
            const auto doc = catalogue::LineListDocument::parse(*source);
            if (doc->areaCount() != 50) {
                std::abort();
            }
        };
        runTimes(5, split);
        runTimes(5, parse);
        const std::vector<double> splits = runTimes(3 * kRuns, split);
        const std::vector<double> parses = runTimes(3 * kRuns, parse);
        report(label, parses.front(), "split the text into lines (fastest runs)", splits.front());
        report("    medians", median(parses), "", median(splits));
    }

    // Switching areas against decoding the addresses of the area's lines alone.
    AppState state;
    SilentPrompt prompt;
    platform::MemoryRegistry registry;
    for (const auto& [label, source, areas, lines] :
         {std::tuple{"area switch, 200 rows", text, 50, 200},
          std::tuple{"area switch, 2,000 rows", wide, 5, 2000}}) {
        state.lineList = catalogue::LineListDocument::parse(source);
        Window window(state, prompt, registry);
        window.catalogue->showStartArea();
        QApplication::processEvents();
        int next = 0;
        const double switchMs = medianMs(kRuns, [&] {
            next = (next + 1) % areas;
            window.catalogue->onAreaTitleClicked(next);
            QApplication::processEvents(); // includes the repaint of the list
        });
        if (window.catalogue->model()->rowCount() != lines) {
            std::abort();
        }
        const auto& section = state.lineList->sections().front();
        const double decode = medianMs(kRuns, [&] {
            QStringList ips;
            for (const auto& entry : section.entries) {
                ips << UnscrambleB(
                    SplitFields(entry.value.toString(), QStringLiteral(","), 5).at(0));
            }
            if (ips.size() != lines) {
                std::abort();
            }
        });
        report(label, switchMs, "decode the area's addresses", decode);
    }

    // Showing a catalogue of 10,000 areas (both area lists, the area bar and the first area, up to
    // the window's next paint) against filling one drop-down list with the same names.
    {
        const QString manyAreas = test::generateCatalogue(10000, 1);
        state.lineList = catalogue::LineListDocument::parse(manyAreas);
        const QStringList names = state.lineList->areaNames();
        Window window(state, prompt, registry);
        QApplication::processEvents();
        const double show = medianMs(5, [&] {
            window.catalogue->showStartArea();
            QApplication::processEvents();
            window.root.repaint();
        });
        QComboBox list;
        const double fillList = medianMs(5, [&] {
            list.clear();
            list.addItems(names);
        });
        report("show 10,000 areas", show, "fill a drop-down list with their names", fillList);
    }

    // Sorting 10,000 rows against sorting their bare keys.
    std::mt19937 rng(5);
    std::vector<catalogue::LineRecord> records;
    std::vector<int> keys;
    QStringList names;
    for (int i = 0; i < 10000; ++i) {
        catalogue::LineRecord r;
        r.name = QStringLiteral("Line %1").arg(rng() % 100000);
        const int d = static_cast<int>(rng() % 600);
        r.delay = d < 30 ? QStringLiteral("NA") : QString::number(d);
        r.onlineRate = QStringLiteral("%1%").arg(rng() % 100);
        keys.push_back(catalogue::LineListModel::delayKey(r.delay));
        names << r.name;
        records.push_back(r);
    }
    catalogue::LineListModel model;
    QTreeView view;
    view.setModel(&model);
    view.resize(400, 600);
    view.show();
    const auto fill = [&] { model.setRecords(records); };
    for (const auto& [label, column] :
         {std::pair{"sort 10,000 rows by delay", 1}, std::pair{"sort 10,000 rows by name", 0}}) {
        const double sortMs = medianMs(
            kRuns,
            [&] {
                model.setSortKey(column, Qt::AscendingOrder);
                model.sortNow();
            },
            fill);
        const double bare = medianMs(kRuns, [&] {
            if (column == 1) {
                std::vector<int> k = keys;
                std::stable_sort(k.begin(), k.end());
            } else {
                QStringList n = names;
                std::stable_sort(n.begin(), n.end());
            }
        });
        report(label, sortMs,
               column == 1 ? "stable sort of the bare delays" : "stable sort of the bare names",
               bare);
    }
    return 0;
}
