// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTreeView;
class QWidget;

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class Registry;
}
} // namespace qv

namespace qv::catalogue {

class AreaBar;
class LineListDocument;
class LineListModel;

// The widgets of the main window that the catalogue drives (their objectNames in quotes). The
// window creates them; the catalogue puts the area bar into areaBarContainer and creates the line
// menu when none is given.
struct CatalogueWidgets
{
    QComboBox* areaBox = nullptr;       // `AreaTxt2`, hidden: the current area
    QComboBox* secondAreaBox = nullptr; // `AreaTxt`: a second list of the areas
    QComboBox* lineBox = nullptr;       // `IPAddrTxt`: the lines of the current area
    QComboBox* gameBox = nullptr;    // `com_game`: emptied with each bar rebuild; takes no typing
    QTreeView* lineList = nullptr;   // `vt1`: the line list
    QLineEdit* searchEdit = nullptr; // `linenametxt`
    QAbstractButton* searchButton = nullptr; // `linenamesearch`
    QWidget* areaBarContainer = nullptr;     // `sb`: holds the area bar
    // The pop-up menu of the line list (`linemenu`) and its items (single test `N17`, connect
    // `N18`, copy line name `N19`). Missing ones are made here, with their texts; the window sets
    // the texts of those it gives.
    QMenu* lineMenu = nullptr;
    QAction* singleTestAction = nullptr;
    QAction* connectAction = nullptr;
    QAction* copyNameAction = nullptr;
};

// The line catalogue on the main window: the area lists, the area bar, the line drop-down list,
// the line list with its sorting, search and menu, the refresh from the service and the
// remembered area and line. Everything runs on the window's thread; handlers are public so the
// window and tests can call them.
class Catalogue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Catalogue)

public:
    // Fetches a text by address (empty on failure), as the service request layer does.
    using FetchText = std::function<QString(const QString& url)>;

    Catalogue(AppState& state, Prompt& prompt, platform::Registry& registry, FetchText fetch,
              const CatalogueWidgets& widgets, QObject* parent = nullptr);
    ~Catalogue() override;

    // The refresh from the menu: fetch a fresh catalogue and show it.
    void refresh();
    // Fills the area lists, restores the remembered area and line, rebuilds the area bar.
    // False when there is no catalogue to fill from.
    bool fillAreas();
    // As fillAreas, with the area from searchAreaIndex and no line restored.
    void refillAreasForSearch();
    // Shows the current area: its rows and its lines.
    void onAreaChanged();
    // As onAreaChanged, with only the rows whose name contains the search text.
    void showFilteredArea();
    // A click on the area bar title at this position.
    void onAreaTitleClicked(int index);
    // Fills the line list from the second area list.
    void onSecondAreaChanged();
    void onHeaderClicked(int column);
    void onLineClicked();
    void onLineDoubleClicked();
    void search();
    // Copies the current line name to the clipboard.
    void copyLineName();

    // The first-show steps: fillAreas (or, failing that, the first area), then a click on the
    // remembered area's title.
    void showStartArea();
    // Sets the texts this class owns in the current language: the column captions of the line list
    // and the menu items it made itself.
    void applyLanguage();
    // Writes the current area and line indexes as the remembered selection.
    void writeRememberedSelection();

    LineListModel* model() const { return m_model; }
    // The row that has the focus in the line list (the one clicked last), by its id; none when no
    // row has.
    std::optional<quint64> focusedRowId() const;
    // Gives that row the focus (and the selection) in the line list; false when no row has the id.
    bool focusRow(quint64 rowId);
    AreaBar* areaBar() const;
    QMenu* lineMenu() const;
    // The items of the line menu: single test, connect, copy line name.
    QAction* singleTestAction() const;
    QAction* connectAction() const;
    QAction* copyNameAction() const;
    // Title positions: the current area when the bar was last built, and the one shown in bold.
    int startAreaIndex() const { return m_startArea; }
    int highlightedAreaIndex() const { return m_highlightedArea; }

signals:
    // The rows were sorted by a header click (the pool status follows it).
    void headerSorted();
    // The line chosen in the list, for the window's line label.
    void lineShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const LineListDocument& document() const;
    bool refuseDuringBatch();
    void showArea(bool filtered);
    void fillLines(const QString& area);
    void rebuildBar();
    void selectLineByName(const QString& name);
    void showLineMenu(const QPoint& pos);

    AppState& m_state;
    Prompt& m_prompt;
    platform::Registry& m_registry;
    FetchText m_fetch;
    CatalogueWidgets m_w;
    LineListModel* m_model;
    QPointer<AreaBar> m_bar;       // lives in the window's container; removed with this object
    QPointer<QMenu> m_ownLineMenu; // the menu, when this object made it
    QPointer<QMenu> m_lineMenu;
    QObject* m_listViewport = nullptr; // only compared with, never called
    QPointer<QAction> m_singleTestAction;
    QPointer<QAction> m_connectAction;
    QPointer<QAction> m_copyNameAction;
    std::vector<QPointer<QAction>> m_ownActions; // the items made here
    int m_startArea = -1;       // the title of the current area when the bar was last built
    int m_highlightedArea = -1; // the title shown in bold
};

} // namespace qv::catalogue
