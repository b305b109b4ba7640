// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qv {
struct AppState;
class Prompt;
namespace platform {
class Registry;
}
} // namespace qv

namespace qv::catalogue {

class LineListDocument;
class LineListModel;

// The line widgets of the window as the catalogue reads and sets them: the area list of the
// current area (hidden), the second area list, the line drop-down list, the game list, the search
// text, the line list's focused row and the area bar's titles. The window's view implements it
// over its widgets (CatalogueWidgetsView); a test may implement it over plain values.
class CatalogueView
{
public:
    virtual ~CatalogueView() = default;

    // The area list that holds the current area.
    virtual void setAreas(const QStringList& areas) = 0;
    virtual int areaCount() const = 0;
    virtual int currentArea() const = 0; // -1 for none
    virtual QString currentAreaText() const = 0;
    virtual void setCurrentArea(int index) = 0;
    // The second list of the areas.
    virtual void setSecondAreas(const QStringList& areas) = 0;
    virtual void setCurrentSecondArea(int index) = 0;
    virtual QString currentSecondAreaText() const = 0;
    // The line drop-down list: the lines of the current area.
    virtual void setLines(const QStringList& lines) = 0;
    virtual int lineCount() const = 0;
    virtual int currentLine() const = 0; // -1 for none
    virtual QString currentLineText() const = 0;
    virtual void setCurrentLine(int index) = 0;
    // The position of the line named `name`, ignoring letter case; -1 when none is.
    virtual int findLine(const QString& name) const = 0;
    // Empties the game list.
    virtual void clearGames() = 0;
    // The search box.
    virtual QString searchText() const = 0;
    virtual void clearSearch() = 0;
    // The line list's focused row (-1 for none); focusRow makes a row focused, selected and
    // visible.
    virtual int focusedRow() const = 0;
    virtual void focusRow(int row) = 0;
    // The area bar: its titles, and whether the title at `index` is shown in bold.
    virtual void setAreaTitles(const QStringList& titles) = 0;
    virtual int areaTitleCount() const = 0;
    virtual void setAreaTitleHighlighted(int index, bool highlighted) = 0;
};

// The line catalogue on the main window: what the area lists, the area bar, the line drop-down
// list and the line list show, the line list's sorting and search, the refresh from the service
// and the remembered area and line. It reads and sets the widgets only through CatalogueView;
// the window's view forwards the user's clicks to the handlers. Everything runs on the window's
// thread; handlers are public so the window and tests can call them.
class Catalogue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Catalogue)

public:
    // Receives a fetched text (empty on failure).
    using TextReceiver = std::function<void(const QString& text)>;
    // Starts fetching a text by address without waiting, as the service request layer does,
    // and hands it to the receiver later on context's thread. Destroying context abandons the
    // fetch.
    using FetchText =
        std::function<void(const QString& url, QObject* context, TextReceiver receiver)>;

    Catalogue(AppState& state, Prompt& prompt, platform::Registry& registry, FetchText fetch,
              CatalogueView& view, QObject* parent = nullptr);
    ~Catalogue() override;

    // The refresh from the menu: fetch a fresh catalogue and show it when it arrives. A refresh
    // while one is on its way does nothing.
    void refresh();
    bool isRefreshing() const { return m_refreshing; }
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
    // Shows the line list's column captions in the current language.
    void applyLanguage();
    // Writes the current area and line indexes as the remembered selection.
    void writeRememberedSelection();

    LineListModel* model() const { return m_model; }
    // The row that has the focus in the line list (the one clicked last), by its id; none when no
    // row has.
    std::optional<quint64> focusedRowId() const;
    // Gives that row the focus (and the selection) in the line list; false when no row has the id.
    bool focusRow(quint64 rowId);
    // Title positions: the current area when the bar was last built, and the one shown in bold.
    int startAreaIndex() const { return m_startArea; }
    int highlightedAreaIndex() const { return m_highlightedArea; }

signals:
    // The rows were sorted by a header click (the pool status follows it).
    void headerSorted();
    // The line chosen in the list, for the window's line label.
    void lineShown(const QString& text);

private:
    const LineListDocument& document() const;
    bool refuseDuringBatch();
    void showArea(bool filtered);
    void fillLines(const QString& area);
    // Shows the areas as the bar's titles, the current one in bold.
    void rebuildBar(const QStringList& areas);
    void selectLineByName(const QString& name);

    AppState& m_state;
    Prompt& m_prompt;
    platform::Registry& m_registry;
    void applyRefresh(const QString& text, int language);

    FetchText m_fetch;
    bool m_refreshing = false;
    CatalogueView& m_view;
    LineListModel* m_model;
    int m_startArea = -1;       // the title of the current area when the bar was last built
    int m_highlightedArea = -1; // the title shown in bold
};

} // namespace qv::catalogue
