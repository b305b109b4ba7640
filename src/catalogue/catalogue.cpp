// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include "catalogue/catalogue_texts.h"
#include "catalogue/line_document.h"
#include "catalogue/line_list_model.h"
#include "catalogue/log.h"
#include "catalogue/remembered_selection.h"
#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "common/text_helpers.h"
#include "service/addresses.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>

namespace qv::catalogue {

namespace {

// This document is returned when no list is loaded. It lives as long as the program, so references
// to it stay valid.
const LineListDocument kEmptyDocument;

// The search of the line list: a line matches when its name contains the search text, whatever
// the letter case and whether either is written in Simplified or Traditional characters.
class LineNameFilter
{
public:
    // The Traditional form of the search text is worked out once per filter, and only when the
    // text has characters beyond ASCII.
    explicit LineNameFilter(const QString& text)
      : m_text(text)
      , m_traditional(hasWideCharacters(text) ? ToTraditional(text) : text)
    {
    }

    bool matches(QStringView name) const
    {
        // An empty text matches every name. The plain, case-insensitive test comes first, before
        // any conversion.
        if (m_text.isEmpty() || name.contains(m_text, Qt::CaseInsensitive)) {
            return true;
        }
        // Only a name or a text beyond ASCII can differ in its Chinese form.
        if (!hasWideCharacters(name) && !hasWideCharacters(m_text)) {
            // When both are ASCII, conversion changes neither, so the plain test above already
            // decided.
            return false;
        }
        // Both sides are compared in Traditional form, so a Simplified spelling finds a
        // Traditional name and the reverse.
        return ToTraditional(name.toString()).contains(m_traditional, Qt::CaseInsensitive);
    }

private:
    static bool hasWideCharacters(QStringView text)
    {
        // Any code unit above 0x7f counts.
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7f; });
    }

    QString m_text;
    QString m_traditional;
};

} // namespace

Catalogue::Catalogue(AppState& state, Prompt& prompt, platform::Registry& registry, FetchText fetch,
                     CatalogueView& view, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_prompt(prompt)
  , m_registry(registry)
  , m_fetch(std::move(fetch))
  , m_view(view)
  , m_model(new LineListModel(this))
{
    // The model gets the interface language before any rows are shown.
    applyLanguage();
}

Catalogue::~Catalogue() = default;

std::optional<quint64> Catalogue::focusedRowId() const
{
    // An unfocused or out-of-range row gives nullopt, so a caller can tell "no focus" apart from
    // row 0.
    const int focused = m_view.focusedRow();
    if (focused < 0 || focused >= m_model->rowCount()) {
        return std::nullopt;
    }
    return m_model->rowId(focused);
}

bool Catalogue::focusRow(quint64 rowId)
{
    // A negative row means no current row carries this id, as after the list was refilled.
    const int row = m_model->rowOfId(rowId);
    if (row < 0) {
        return false;
    }
    m_view.focusRow(row);
    return true;
}

const LineListDocument& Catalogue::document() const
{
    // lineList is a shared pointer and stays null until a list is loaded.
    return m_state.lineList ? *m_state.lineList : kEmptyDocument;
}

bool Catalogue::refuseDuringBatch()
{
    // The speed test sets this flag. While it is set, the step is refused and the user is told
    // why.
    if (!m_state.speedTestRunning.load()) {
        return false;
    }
    m_prompt.message(applicationTitle(m_state.languageCode),
                     pickText(m_state.languageCode, kCloseBatchFirst), Prompt::Icon::Information);
    return true;
}

void Catalogue::refresh()
{
    // The language is captured now, so the reply and its failure message use the language the
    // request was made in.
    const int language = m_state.languageCode;
    // The same account as the first list: the name is encoded the same way.
    const QString url = service::lineListRefreshUrl(m_state.service.host, language,
                                                    m_state.account.listKey, m_state.account.name);
    // Only one refresh runs at a time; a second call while one is running is dropped, not queued.
    if (m_refreshing) {
        return;
    }
    // Without a fetch function the request counts as having no reply: a warning is logged and the
    // failure message shows.
    if (!m_fetch) {
        applyRefresh({}, language);
        return;
    }
    m_refreshing = true;
    // The callback clears the flag before it applies the text, so a new refresh is possible even
    // if applying fails.
    m_fetch(url, this, [this, language](const QString& text) {
        m_refreshing = false;
        applyRefresh(text, language);
    });
}

void Catalogue::applyRefresh(const QString& text, int language)
{
    std::shared_ptr<const LineListDocument> fresh;
    if (!text.isEmpty()) {
        // parse may return null, and that is treated like an empty reply.
        fresh = LineListDocument::parse(text);
    }
    // A reply without a single area (an error page, a cut-off body) is no catalogue: the lines
    // the user has stay usable rather than being replaced by nothing.
    if (!fresh || fresh->areaCount() == 0) {
        // Why a request failed is in the service's log; the query (the list key and the
        // account name) stays out of this one.
        qCWarning(lcCatalogue).noquote()
            << "the line list was not refreshed from" << m_state.service.host << "-"
            << (text.isEmpty() ? "no reply" : "a reply without any area");
        // The current list, bar and rows stay as they were.
        m_prompt.message(applicationTitle(language), pickText(language, kRefreshFailed));
        return;
    }
    // A showArea step that is still running keeps its own copy of the old list.
    m_state.lineList = std::move(fresh);
    fillAreas();
    // fillAreas sets up the boxes and the bar, and onAreaChanged then builds the table's rows for
    // the current area.
    onAreaChanged();
}

void Catalogue::fillLines(const QString& area)
{
    m_view.setLines(document().lineNames(area));
    // The first line becomes current, or -1 when the area has no lines.
    m_view.setCurrentLine(m_view.lineCount() > 0 ? 0 : -1);
}

void Catalogue::rebuildBar(const QStringList& areas)
{
    // Both are reset, so a position from the old bar is never reused when the new bar's current
    // area is invalid.
    m_startArea = -1;
    m_highlightedArea = -1;
    m_view.setAreaTitles(areas);
    const int current = m_view.currentArea();
    // Only a current area inside the bar becomes the start area and the highlighted one.
    if (current >= 0 && current < m_view.areaTitleCount()) {
        m_startArea = current;
        m_highlightedArea = current;
    }
}

bool Catalogue::fillAreas()
{
    // Returning false with no list lets showStartArea fall back to the first area.
    if (!m_state.lineList) {
        return false;
    }
    const QStringList areas = document().areaNames();
    m_view.setAreas(areas);
    m_view.setSecondAreas(areas);

    // The remembered area number is read from the registry and turned into a position among this
    // many areas.
    const int area = rememberedIndex(readRemembered(m_registry, kAreaIndexValue),
                                     static_cast<int>(areas.size()));
    // With no areas both boxes are set to -1.
    m_view.setCurrentSecondArea(areas.isEmpty() ? -1 : area);
    m_view.setCurrentArea(areas.isEmpty() ? -1 : area);
    fillLines(m_view.currentAreaText());
    // A remembered line is applied only when the area has lines; otherwise fillLines already set
    // -1.
    if (m_view.lineCount() > 0) {
        m_view.setCurrentLine(
            rememberedIndex(readRemembered(m_registry, kLineIndexValue), m_view.lineCount()));
    }

    rebuildBar(areas);
    m_view.clearGames();
    return true;
}

void Catalogue::refillAreasForSearch()
{
    const QStringList areas = document().areaNames();
    m_view.setAreas(areas);
    m_view.setSecondAreas(areas);

    // This is the area that was current when the search began (search stores it). It is restored
    // after refilling, or -1 when it no longer exists.
    const int area = m_state.searchAreaIndex;
    m_view.setCurrentArea(area >= 0 && area < areas.size() ? area : -1);
    fillLines(m_view.currentAreaText());

    rebuildBar(areas);
    m_view.clearGames();
}

void Catalogue::showArea(bool filtered)
{
    if (refuseDuringBatch()) {
        return;
    }
    // The highlighted title is bolded again, because rebuildBar may have just replaced all the
    // titles.
    m_view.setAreaTitleHighlighted(m_highlightedArea, true);
    // The model is cleared first, so an area without entries leaves an empty table.
    m_model->clear();

    // Hold the catalogue for the whole step, whatever replaces it meanwhile.
    const std::shared_ptr<const LineListDocument> held = m_state.lineList;
    // Reading through held keeps the entries' names and values alive while rows are made from
    // them.
    const LineListDocument& doc = held ? *held : kEmptyDocument;
    const QString area = m_view.currentAreaText();
    const LineListDocument::Section* section = doc.findArea(area);
    if (!section || section->entries.empty()) {
        m_view.setLines({});
        return;
    }

    const LineNameFilter filter(filtered ? m_view.searchText() : QString());
    std::vector<LineRecord> rows;
    rows.reserve(section->entries.size());
    for (const LineListDocument::Entry& entry : section->entries) {
        // Entries with an empty value are skipped.
        if (entry.value.isEmpty()) {
            continue; // listed as a line, but no row
        }
        // The filter is built once, outside the loop. With filtered false its text is empty and
        // every entry passes.
        if (!filter.matches(entry.name)) {
            continue;
        }
        rows.push_back(makeLineRecord(entry.name.toString(), entry.value.toString()));
    }
    m_model->setRecords(std::move(rows));

    // The line box lists all of the area's lines, not only the matches, with the first line
    // current.
    fillLines(area);
    // An unfiltered view empties the search box, while a filtered one keeps the text it searched
    // for.
    if (!filtered) {
        m_view.clearSearch();
    }
}

void Catalogue::onAreaChanged()
{
    showArea(false);
}

void Catalogue::showFilteredArea()
{
    showArea(true);
}

void Catalogue::onAreaTitleClicked(int index)
{
    if (refuseDuringBatch()) {
        return;
    }
    // The index is checked against the view's area count, not against the number of titles.
    if (index < 0 || index >= m_view.areaCount()) {
        return;
    }
    // The old title loses its bold here, and showArea bolds the new one through m_highlightedArea.
    m_view.setAreaTitleHighlighted(m_highlightedArea, false);
    m_view.setCurrentArea(index);
    m_highlightedArea = index;

    const LineListDocument::Section* section = document().findArea(m_view.currentAreaText());
    // An empty area clears the rows and lines here without going through showArea, so no title is
    // bolded and the search box keeps its text.
    if (!section || section->entries.empty()) {
        m_model->clear();
        m_view.setLines({});
        return;
    }
    onAreaChanged();

    // Back in the remembered area, the remembered line is current again.
    const std::optional<int> rememberedArea =
        rememberedNumber(readRemembered(m_registry, kAreaIndexValue));
    if (m_view.lineCount() == 0) {
        return;
    }
    if (rememberedArea && *rememberedArea == m_view.currentArea()) {
        m_view.setCurrentLine(
            rememberedIndex(readRemembered(m_registry, kLineIndexValue), m_view.lineCount()));
    } else {
        m_view.setCurrentLine(0);
    }
}

void Catalogue::onSecondAreaChanged()
{
    // Only the line box follows the second area; the table and the bar stay as they were.
    fillLines(m_view.currentSecondAreaText());
}

void Catalogue::onHeaderClicked(int column)
{
    if (column < 0 || column >= LineListModel::ColumnCount) {
        return;
    }
    const Qt::SortOrder order =
        m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The order flips from the model's last order whatever the column, so a new column clicked
    // after an ascending sort is sorted descending.
    m_model->setSortKey(column, order);
    m_model->sortNow();
    emit headerSorted();
}

void Catalogue::selectLineByName(const QString& name)
{
    // The list's own exact-text search, which ignores letter case; no match clears the selection.
    m_view.setCurrentLine(m_view.findLine(name));
}

void Catalogue::onLineClicked()
{
    const int focused = m_view.focusedRow();
    if (focused < 0 || focused >= m_model->rowCount()) {
        // With no focused row the first line becomes current, and no lineShown is emitted.
        if (m_view.lineCount() > 0) {
            m_view.setCurrentLine(0);
        }
        return;
    }
    const QString name = m_model->record(focused).name;
    // An empty name leaves the current line as it was, and lineShown still reports that current
    // line.
    if (!name.isEmpty()) {
        selectLineByName(name);
    }
    emit lineShown(pickText(m_state.languageCode, kCurrentLinePrefix) + m_view.currentLineText());
}

void Catalogue::onLineDoubleClicked()
{
    onLineClicked(); // the same as a click; a double-click does not connect
}

void Catalogue::search()
{
    // The current area is stored first, because the refill rebuilds the area box.
    m_state.searchAreaIndex = m_view.currentArea();
    refillAreasForSearch();
    showFilteredArea();
    // The first matching row's line becomes current. When there is no match, nothing is reported
    // while the speed test runs or while the search text is empty.
    if (m_model->rowCount() > 0) {
        selectLineByName(m_model->record(0).name);
    } else if (!m_state.speedTestRunning.load() && !m_view.searchText().isEmpty()) {
        // An empty list alone would look like an area without lines.
        emit lineShown(pickText(m_state.languageCode, kNoLineFound) + m_view.searchText());
    }
}

void Catalogue::copyLineName()
{
    // The current line's text is copied as it is, and it may be empty.
    QGuiApplication::clipboard()->setText(m_view.currentLineText());
}

void Catalogue::showStartArea()
{
    // Without a list, the first area (or -1) is shown instead.
    if (!fillAreas()) {
        m_view.setCurrentArea(m_view.areaCount() > 0 ? 0 : -1);
        onAreaChanged();
    }
    // m_startArea is set only by rebuildBar. Clicking it also brings back the remembered line.
    if (m_startArea >= 0) {
        onAreaTitleClicked(m_startArea);
    }
}

void Catalogue::applyLanguage()
{
    m_model->setLanguage(m_state.languageCode);
}

void Catalogue::writeRememberedSelection()
{
    // The current area and line are stored, each -1 when there is none.
    catalogue::writeRememberedSelection(m_registry, m_view.currentArea(), m_view.currentLine());
}

} // namespace qv::catalogue
