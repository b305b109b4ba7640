// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/area_bar.h"
#include "catalogue/catalogue.h"
#include "catalogue/catalogue_widgets_view.h"
#include "catalogue/line_document.h"
#include "catalogue/line_list_model.h"
#include "catalogue/remembered_selection.h"
#include "common/app_state.h"
#include "common/prompt.h"
#include "platform/fake/memory_registry.h"
#include "support/recording_prompt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace qv::test {

// The widgets of the main window that the catalogue drives, a catalogue over them, and the state,
// prompt and registry it works with. The fetch answers with `reply` and records the addresses.
class CatalogueFixture : public ::testing::Test
{
protected:
    // The constructor builds every widget under `window` through one vertical layout, then the
    // view over `w`, then the catalogue over the view. The order matters: the view needs the
    // filled `w`, the catalogue needs the view, and `attach` needs both. The window is shown last,
    // so geometry, `visualRect` and simulated clicks work in the tests.
    CatalogueFixture()
    {
        auto* layout = new QVBoxLayout(&window);
        // Names each widget, puts it in the layout so that `window` owns it, and returns the
        // pointer with its own type so it can go straight into a typed field of `w`.
        auto add = [&](auto* widget, const char* name) {
            widget->setObjectName(QString::fromLatin1(name));
            layout->addWidget(widget);
            return widget;
        };
        w.areaBox = add(new QComboBox, "AreaTxt2");
        w.secondAreaBox = add(new QComboBox, "AreaTxt");
        w.lineBox = add(new QComboBox, "IPAddrTxt");
        w.gameBox = add(new QComboBox, "com_game");
        w.searchEdit = add(new QLineEdit, "linenametxt");
        w.searchButton = add(new QPushButton, "linenamesearch");
        lineLabel = add(new QLabel, "linelabel");
        w.areaBarContainer = add(new QWidget, "sbContainer");
        w.lineList = add(new QTreeView, "vt1");
        // With the window 900 pixels high, the tree keeps empty space below a handful of rows. A
        // test clicks into that space to hit no row.
        w.lineList->setMinimumHeight(300);
        window.resize(400, 900);
        lineView = std::make_unique<catalogue::CatalogueWidgetsView>(w);
        // The fetch answers at once, inside the call, so `refresh()` has finished by the time it
        // returns. Every requested address is kept in `fetched`, which lets a test check both the
        // address and how many requests were made.
        catalogue = std::make_unique<catalogue::Catalogue>(
            state, prompt, registry,
            [this](const QString& url, QObject*, catalogue::Catalogue::TextReceiver receiver) {
                fetched << url;
                receiver(fetch ? fetch(url) : reply);
            },
            *lineView);
        // `attach` runs only once the catalogue exists, because the view and the catalogue are
        // wired to each other.
        lineView->attach(*catalogue);
        lineView->applyLanguage(state.languageCode);
        // The label follows `lineShown`, so tests read from `lineLabel` what the catalogue
        // announced.
        QObject::connect(catalogue.get(), &catalogue::Catalogue::lineShown, lineLabel,
                         &QLabel::setText);
        window.show();
    }

    // Only replaces the parsed document in the state; nothing changes on screen until the
    // catalogue is asked to fill or show.
    void load(const QString& text) { state.lineList = catalogue::LineListDocument::parse(text); }

    // Writes the remembered indexes as strings under the selection key. A null argument leaves
    // that value unwritten, which covers the "value missing" cases. A failed ASSERT here only
    // leaves this helper, not the calling test.
    void remember(const char* area, const char* line)
    {
        using platform::RegistryRoot;
        ASSERT_TRUE(registry.createKey(RegistryRoot::LocalMachine, catalogue::kSelectionKey).ok());
        if (area) {
            ASSERT_TRUE(registry
                            .writeString(RegistryRoot::LocalMachine, catalogue::kSelectionKey,
                                         catalogue::kAreaIndexValue, area)
                            .ok());
        }
        if (line) {
            ASSERT_TRUE(registry
                            .writeString(RegistryRoot::LocalMachine, catalogue::kSelectionKey,
                                         catalogue::kLineIndexValue, line)
                            .ok());
        }
    }

    // Texts of every entry in list order, so a whole list can be compared at once.
    QStringList items(const QComboBox* box) const
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) {
            out << box->itemText(i);
        }
        return out;
    }

    // Row names in the model's current order, so the result shows the effects of filtering and
    // sorting.
    QStringList rowNames() const
    {
        QStringList out;
        const auto* model = catalogue->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            out << model->record(i).name;
        }
        return out;
    }

    // Positions of the titles shown in bold.
    std::vector<int> boldTitles() const
    {
        std::vector<int> out;
        for (int i = 0; i < lineView->areaBar()->count(); ++i) {
            if (lineView->areaBar()->isHighlighted(i)) {
                out.push_back(i);
            }
        }
        return out;
    }

    AppState state;
    RecordingPrompt prompt;
    platform::MemoryRegistry registry;
    // Returned by every fetch while `fetch` is empty; tests set it before calling `refresh()`.
    QString reply;
    std::function<QString(const QString&)> fetch; // when set, answers in place of reply
    // Every address the catalogue fetched, in order.
    QStringList fetched;
    QWidget window;
    // Borrowed pointers; the widgets belong to `window` through the layout.
    catalogue::CatalogueWidgets w;
    QLabel* lineLabel = nullptr; // the window's line label, which follows lineShown
    std::unique_ptr<catalogue::CatalogueWidgetsView> lineView;
    // Members are destroyed in reverse order, so the catalogue goes first, then the view, and
    // `window` with its widgets outlives both.
    std::unique_ptr<catalogue::Catalogue> catalogue;
};

} // namespace qv::test
