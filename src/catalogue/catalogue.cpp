// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include "catalogue/area_bar.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/line_document.h"
#include "catalogue/line_list_model.h"
#include "catalogue/line_view.h"
#include "catalogue/log.h"
#include "catalogue/remembered_selection.h"
#include "common/app_state.h"
#include "common/language.h"
#include "common/prompt.h"
#include "service/addresses.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace qv::catalogue {

namespace {

const LineListDocument kEmptyDocument;

} // namespace

Catalogue::Catalogue(AppState& state, Prompt& prompt, platform::Registry& registry, FetchText fetch,
                     const CatalogueWidgets& widgets, QObject* parent)
  : QObject(parent)
  , m_state(state)
  , m_prompt(prompt)
  , m_registry(registry)
  , m_fetch(std::move(fetch))
  , m_w(widgets)
  , m_model(new LineListModel(this))
  , m_bar(new AreaBar(widgets.areaBarContainer))
  , m_ownLineMenu(widgets.lineMenu ? nullptr : new QMenu(widgets.lineList))
  , m_lineMenu(widgets.lineMenu ? widgets.lineMenu : m_ownLineMenu.data())
  , m_singleTestAction(widgets.singleTestAction)
  , m_connectAction(widgets.connectAction)
  , m_copyNameAction(widgets.copyNameAction)
{
    setupLineView(m_w.lineList, m_model);

    if (!m_w.areaBarContainer->layout()) {
        auto* layout = new QVBoxLayout(m_w.areaBarContainer);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_w.areaBarContainer->layout()->addWidget(m_bar);

    m_lineMenu->setObjectName(QStringLiteral("linemenu"));
    for (auto [item, name] :
         {std::pair{&m_singleTestAction, "N17"}, std::pair{&m_connectAction, "N18"},
          std::pair{&m_copyNameAction, "N19"}}) {
        if (!*item) {
            *item = new QAction(m_lineMenu);
            (*item)->setObjectName(QString::fromLatin1(name));
            m_lineMenu->addAction(*item);
            m_ownActions.emplace_back(*item);
        }
    }

    m_w.gameBox->setEditable(false);
    m_w.gameBox->installEventFilter(this);
    m_listViewport = m_w.lineList->viewport();
    m_listViewport->installEventFilter(this);

    connect(m_w.areaBox, &QComboBox::activated, this, &Catalogue::onAreaChanged);
    connect(m_w.secondAreaBox, &QComboBox::activated, this, &Catalogue::onSecondAreaChanged);
    connect(m_bar, &AreaBar::itemClicked, this, &Catalogue::onAreaTitleClicked);
    connect(m_w.lineList->header(), &QHeaderView::sectionClicked, this,
            &Catalogue::onHeaderClicked);
    connect(m_w.lineList, &QTreeView::clicked, this, &Catalogue::onLineClicked);
    connect(m_w.lineList, &QTreeView::doubleClicked, this, &Catalogue::onLineDoubleClicked);
    connect(m_w.lineList, &QTreeView::customContextMenuRequested, this, &Catalogue::showLineMenu);
    connect(m_w.searchButton, &QAbstractButton::clicked, this, &Catalogue::search);
    connect(m_w.searchEdit, &QLineEdit::returnPressed, this, &Catalogue::search);
    connect(m_copyNameAction, &QAction::triggered, this, &Catalogue::copyLineName);

    applyLanguage();
}

Catalogue::~Catalogue()
{
    delete m_bar.data();
    for (const QPointer<QAction>& action : m_ownActions) {
        delete action.data();
    }
    delete m_ownLineMenu.data();
}

AreaBar* Catalogue::areaBar() const
{
    return m_bar;
}

QMenu* Catalogue::lineMenu() const
{
    return m_lineMenu;
}

QAction* Catalogue::singleTestAction() const
{
    return m_singleTestAction;
}

QAction* Catalogue::connectAction() const
{
    return m_connectAction;
}

QAction* Catalogue::copyNameAction() const
{
    return m_copyNameAction;
}

std::optional<quint64> Catalogue::focusedRowId() const
{
    const QModelIndex focused = m_w.lineList->currentIndex();
    if (!focused.isValid() || focused.row() >= m_model->rowCount()) {
        return std::nullopt;
    }
    return m_model->rowId(focused.row());
}

bool Catalogue::focusRow(quint64 rowId)
{
    const int row = m_model->rowOfId(rowId);
    if (row < 0) {
        return false;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_w.lineList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    m_w.lineList->scrollTo(index);
    return true;
}

const LineListDocument& Catalogue::document() const
{
    return m_state.lineList ? *m_state.lineList : kEmptyDocument;
}

bool Catalogue::refuseDuringBatch()
{
    if (!m_state.speedTestRunning.load()) {
        return false;
    }
    m_prompt.message(applicationTitle(m_state.languageCode),
                     pickText(m_state.languageCode, kCloseBatchFirst), Prompt::Icon::Information);
    return true;
}

void Catalogue::refresh()
{
    const int language = m_state.languageCode;
    // The same account as the first list: the name is encoded the same way.
    const QString url = service::lineListRefreshUrl(m_state.service.host, language,
                                                    m_state.account.listKey, m_state.account.name);
    const QString text = m_fetch ? m_fetch(url) : QString();
    std::shared_ptr<const LineListDocument> fresh;
    if (!text.isEmpty()) {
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
        m_prompt.message(applicationTitle(language), pickText(language, kRefreshFailed));
        return;
    }
    m_state.lineList = std::move(fresh);
    fillAreas();
    onAreaChanged();
}

void Catalogue::fillLines(const QString& area)
{
    m_w.lineBox->clear();
    m_w.lineBox->addItems(document().lineNames(area));
    m_w.lineBox->setCurrentIndex(m_w.lineBox->count() > 0 ? 0 : -1);
}

void Catalogue::rebuildBar()
{
    m_startArea = -1;
    m_highlightedArea = -1;
    QStringList captions;
    captions.reserve(m_w.areaBox->count());
    for (int i = 0; i < m_w.areaBox->count(); ++i) {
        captions << m_w.areaBox->itemText(i);
    }
    m_bar->setItems(captions);
    const int current = m_w.areaBox->currentIndex();
    if (current >= 0 && current < m_bar->count()) {
        m_startArea = current;
        m_highlightedArea = current;
    }
}

bool Catalogue::fillAreas()
{
    if (!m_state.lineList) {
        return false;
    }
    const QStringList areas = document().areaNames();
    m_w.areaBox->clear();
    m_w.areaBox->addItems(areas);
    m_w.secondAreaBox->clear();
    m_w.secondAreaBox->addItems(areas);

    const int area = rememberedIndex(readRemembered(m_registry, kAreaIndexValue),
                                     static_cast<int>(areas.size()));
    m_w.secondAreaBox->setCurrentIndex(areas.isEmpty() ? -1 : area);
    m_w.areaBox->setCurrentIndex(areas.isEmpty() ? -1 : area);
    fillLines(m_w.areaBox->currentText());
    if (m_w.lineBox->count() > 0) {
        m_w.lineBox->setCurrentIndex(
            rememberedIndex(readRemembered(m_registry, kLineIndexValue), m_w.lineBox->count()));
    }

    rebuildBar();
    m_w.gameBox->clear();
    return true;
}

void Catalogue::refillAreasForSearch()
{
    const QStringList areas = document().areaNames();
    m_w.areaBox->clear();
    m_w.areaBox->addItems(areas);
    m_w.secondAreaBox->clear();
    m_w.secondAreaBox->addItems(areas);

    const int area = m_state.searchAreaIndex;
    m_w.areaBox->setCurrentIndex(area >= 0 && area < areas.size() ? area : -1);
    fillLines(m_w.areaBox->currentText());

    rebuildBar();
    m_w.gameBox->clear();
}

void Catalogue::showArea(bool filtered)
{
    if (refuseDuringBatch()) {
        return;
    }
    m_bar->setHighlighted(m_highlightedArea, true);
    m_model->clear();

    // Hold the catalogue for the whole step, whatever replaces it meanwhile.
    const std::shared_ptr<const LineListDocument> held = m_state.lineList;
    const LineListDocument& doc = held ? *held : kEmptyDocument;
    const QString area = m_w.areaBox->currentText();
    const LineListDocument::Section* section = doc.findArea(area);
    if (!section || section->entries.empty()) {
        m_w.lineBox->clear();
        return;
    }

    const QString filter = filtered ? m_w.searchEdit->text() : QString();
    std::vector<LineRecord> rows;
    rows.reserve(section->entries.size());
    for (const LineListDocument::Entry& entry : section->entries) {
        if (entry.value.isEmpty()) {
            continue; // listed as a line, but no row
        }
        if (!filter.isEmpty() && !entry.name.contains(filter, Qt::CaseSensitive)) {
            continue;
        }
        rows.push_back(makeLineRecord(entry.name.toString(), entry.value.toString()));
    }
    m_model->setRecords(std::move(rows));

    fillLines(area);
    if (!filtered) {
        m_w.searchEdit->clear();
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
    if (index < 0 || index >= m_w.areaBox->count()) {
        return;
    }
    m_bar->setHighlighted(m_highlightedArea, false);
    m_w.areaBox->setCurrentIndex(index);
    m_highlightedArea = index;

    const LineListDocument::Section* section = document().findArea(m_w.areaBox->currentText());
    if (!section || section->entries.empty()) {
        m_model->clear();
        m_w.lineBox->clear();
        return;
    }
    onAreaChanged();

    // Back in the remembered area, the remembered line is current again.
    const std::optional<int> rememberedArea =
        rememberedNumber(readRemembered(m_registry, kAreaIndexValue));
    if (m_w.lineBox->count() == 0) {
        return;
    }
    if (rememberedArea && *rememberedArea == m_w.areaBox->currentIndex()) {
        m_w.lineBox->setCurrentIndex(
            rememberedIndex(readRemembered(m_registry, kLineIndexValue), m_w.lineBox->count()));
    } else {
        m_w.lineBox->setCurrentIndex(0);
    }
}

void Catalogue::onSecondAreaChanged()
{
    fillLines(m_w.secondAreaBox->currentText());
}

void Catalogue::onHeaderClicked(int column)
{
    if (column < 0 || column >= LineListModel::ColumnCount) {
        return;
    }
    const Qt::SortOrder order =
        m_model->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_model->setSortKey(column, order);
    m_model->sortNow();
    emit headerSorted();
}

void Catalogue::selectLineByName(const QString& name)
{
    // The list's own exact-text search, which ignores letter case; no match clears the selection.
    m_w.lineBox->setCurrentIndex(m_w.lineBox->findText(name, Qt::MatchFixedString));
}

void Catalogue::onLineClicked()
{
    const QModelIndex focused = m_w.lineList->currentIndex();
    if (!focused.isValid() || focused.row() >= m_model->rowCount()) {
        if (m_w.lineBox->count() > 0) {
            m_w.lineBox->setCurrentIndex(0);
        }
        return;
    }
    const QString name = m_model->record(focused.row()).name;
    if (!name.isEmpty()) {
        selectLineByName(name);
    }
    emit lineShown(pickText(m_state.languageCode, kCurrentLinePrefix) + m_w.lineBox->currentText());
}

void Catalogue::onLineDoubleClicked()
{
    onLineClicked(); // the same as a click; a double-click does not connect
}

void Catalogue::search()
{
    m_state.searchAreaIndex = m_w.areaBox->currentIndex();
    refillAreasForSearch();
    showFilteredArea();
    if (m_model->rowCount() > 0) {
        selectLineByName(m_model->record(0).name);
    }
}

void Catalogue::copyLineName()
{
    QGuiApplication::clipboard()->setText(m_w.lineBox->currentText());
}

void Catalogue::showStartArea()
{
    if (!fillAreas()) {
        m_w.areaBox->setCurrentIndex(m_w.areaBox->count() > 0 ? 0 : -1);
        onAreaChanged();
    }
    if (m_startArea >= 0) {
        onAreaTitleClicked(m_startArea);
    }
}

void Catalogue::applyLanguage()
{
    const int language = m_state.languageCode;
    m_model->setLanguage(language);
    const std::pair<QAction*, const Text*> items[] = {{m_singleTestAction, &kSingleTestCaption},
                                                      {m_connectAction, &kConnectCaption},
                                                      {m_copyNameAction, &kCopyNameCaption}};
    for (const auto& [action, text] : items) {
        if (std::find(m_ownActions.begin(), m_ownActions.end(), action) != m_ownActions.end()) {
            action->setText(pickText(language, *text));
        }
    }
}

void Catalogue::writeRememberedSelection()
{
    catalogue::writeRememberedSelection(m_registry, m_w.areaBox->currentIndex(),
                                        m_w.lineBox->currentIndex());
}

void Catalogue::showLineMenu(const QPoint& pos)
{
    m_lineMenu->popup(m_w.lineList->viewport()->mapToGlobal(pos));
}

bool Catalogue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_w.gameBox) {
        // The list is never filled by the program and takes no typing.
        return event->type() == QEvent::KeyPress;
    }
    // Compared with the viewport noted at the start: while the window is being destroyed the
    // list is no longer a whole view and must not be asked for it.
    if (watched == m_listViewport) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::RightButton) {
                    return true; // the menu opens without moving the focus or the selection
                }
                if (event->type() == QEvent::MouseButtonRelease &&
                    mouse->button() == Qt::LeftButton &&
                    !m_w.lineList->indexAt(mouse->position().toPoint()).isValid()) {
                    onLineClicked(); // a click beside the rows counts as a click too
                }
                break;
            }
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv::catalogue
