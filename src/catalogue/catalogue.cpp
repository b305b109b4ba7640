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
  , m_bar(new AreaBar(widgets.sbContainer))
  , m_ownLineMenu(widgets.linemenu ? nullptr : new QMenu(widgets.vt1))
  , m_lineMenu(widgets.linemenu ? widgets.linemenu : m_ownLineMenu.data())
  , m_N17(widgets.N17)
  , m_N18(widgets.N18)
  , m_N19(widgets.N19)
{
    setupLineView(m_w.vt1, m_model);

    if (!m_w.sbContainer->layout()) {
        auto* layout = new QVBoxLayout(m_w.sbContainer);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_w.sbContainer->layout()->addWidget(m_bar);

    m_lineMenu->setObjectName(QStringLiteral("linemenu"));
    for (auto [item, name] :
         {std::pair{&m_N17, "N17"}, std::pair{&m_N18, "N18"}, std::pair{&m_N19, "N19"}}) {
        if (!*item) {
            *item = new QAction(m_lineMenu);
            (*item)->setObjectName(QString::fromLatin1(name));
            m_lineMenu->addAction(*item);
            m_ownActions.emplace_back(*item);
        }
    }

    m_w.com_game->setEditable(false);
    m_w.com_game->installEventFilter(this);
    m_listViewport = m_w.vt1->viewport();
    m_listViewport->installEventFilter(this);

    connect(m_w.AreaTxt2, &QComboBox::activated, this, &Catalogue::AreaTxt2Change);
    connect(m_w.AreaTxt, &QComboBox::activated, this, &Catalogue::AreaTxtChange);
    connect(m_bar, &AreaBar::itemClicked, this, &Catalogue::AreaButtonClick);
    connect(m_w.vt1->header(), &QHeaderView::sectionClicked, this, &Catalogue::vt1HeaderClick);
    connect(m_w.vt1, &QTreeView::clicked, this, &Catalogue::vt1Click);
    connect(m_w.vt1, &QTreeView::doubleClicked, this, &Catalogue::vt1DblClick);
    connect(m_w.vt1, &QTreeView::customContextMenuRequested, this, &Catalogue::showLineMenu);
    connect(m_w.linenamesearch, &QAbstractButton::clicked, this, &Catalogue::linenamesearchClick);
    connect(m_w.linenametxt, &QLineEdit::returnPressed, this, &Catalogue::linenamesearchClick);
    connect(m_N19, &QAction::triggered, this, &Catalogue::N19Click);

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

QAction* Catalogue::N17() const
{
    return m_N17;
}

QAction* Catalogue::N18() const
{
    return m_N18;
}

QAction* Catalogue::N19() const
{
    return m_N19;
}

std::optional<quint64> Catalogue::focusedRowId() const
{
    const QModelIndex focused = m_w.vt1->currentIndex();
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
    m_w.vt1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    m_w.vt1->scrollTo(index);
    return true;
}

const LineListDocument& Catalogue::document() const
{
    return m_state.LineListDocument ? *m_state.LineListDocument : kEmptyDocument;
}

bool Catalogue::refuseDuringBatch()
{
    if (!m_state.SpeedTestRunning.load()) {
        return false;
    }
    m_prompt.message(applicationTitle(m_state.LanguageCode),
                     pickText(m_state.LanguageCode, kCloseBatchFirst), Prompt::Icon::Information);
    return true;
}

void Catalogue::N14Click()
{
    const int language = m_state.LanguageCode;
    // The same account as the first list: the name is encoded the same way.
    const QString url = service::lineListRefreshUrl(m_state.ServiceHost, language, m_state.ListKey,
                                                    m_state.AccountName);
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
            << "the line list was not refreshed from" << m_state.ServiceHost << "-"
            << (text.isEmpty() ? "no reply" : "a reply without any area");
        m_prompt.message(applicationTitle(language), pickText(language, kRefreshFailed));
        return;
    }
    m_state.LineListDocument = std::move(fresh);
    FillAreas();
    AreaTxt2Change();
}

void Catalogue::fillLines(const QString& area)
{
    m_w.IPAddrTxt->clear();
    m_w.IPAddrTxt->addItems(document().lineNames(area));
    m_w.IPAddrTxt->setCurrentIndex(m_w.IPAddrTxt->count() > 0 ? 0 : -1);
}

void Catalogue::rebuildBar()
{
    m_zz = -1;
    m_xz = -1;
    QStringList captions;
    captions.reserve(m_w.AreaTxt2->count());
    for (int i = 0; i < m_w.AreaTxt2->count(); ++i) {
        captions << m_w.AreaTxt2->itemText(i);
    }
    m_bar->setItems(captions);
    const int current = m_w.AreaTxt2->currentIndex();
    if (current >= 0 && current < m_bar->count()) {
        m_zz = current;
        m_xz = current;
    }
}

bool Catalogue::FillAreas()
{
    if (!m_state.LineListDocument) {
        return false;
    }
    const QStringList areas = document().areaNames();
    m_w.AreaTxt2->clear();
    m_w.AreaTxt2->addItems(areas);
    m_w.AreaTxt->clear();
    m_w.AreaTxt->addItems(areas);

    const int area = rememberedIndex(readRemembered(m_registry, kAreaIndexValue),
                                     static_cast<int>(areas.size()));
    m_w.AreaTxt->setCurrentIndex(areas.isEmpty() ? -1 : area);
    m_w.AreaTxt2->setCurrentIndex(areas.isEmpty() ? -1 : area);
    fillLines(m_w.AreaTxt2->currentText());
    if (m_w.IPAddrTxt->count() > 0) {
        m_w.IPAddrTxt->setCurrentIndex(
            rememberedIndex(readRemembered(m_registry, kLineIndexValue), m_w.IPAddrTxt->count()));
    }

    rebuildBar();
    m_w.com_game->clear();
    return true;
}

void Catalogue::RefillAreas()
{
    const QStringList areas = document().areaNames();
    m_w.AreaTxt2->clear();
    m_w.AreaTxt2->addItems(areas);
    m_w.AreaTxt->clear();
    m_w.AreaTxt->addItems(areas);

    const int area = m_state.SearchAreaIndex;
    m_w.AreaTxt2->setCurrentIndex(area >= 0 && area < areas.size() ? area : -1);
    fillLines(m_w.AreaTxt2->currentText());

    rebuildBar();
    m_w.com_game->clear();
}

void Catalogue::showArea(bool filtered)
{
    if (refuseDuringBatch()) {
        return;
    }
    m_bar->setHighlighted(m_xz, true);
    m_model->clear();

    // Hold the catalogue for the whole step, whatever replaces it meanwhile.
    const std::shared_ptr<const LineListDocument> held = m_state.LineListDocument;
    const LineListDocument& doc = held ? *held : kEmptyDocument;
    const QString area = m_w.AreaTxt2->currentText();
    const LineListDocument::Section* section = doc.findArea(area);
    if (!section || section->entries.empty()) {
        m_w.IPAddrTxt->clear();
        return;
    }

    const QString filter = filtered ? m_w.linenametxt->text() : QString();
    std::vector<ps> rows;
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
        m_w.linenametxt->clear();
    }
}

void Catalogue::AreaTxt2Change()
{
    showArea(false);
}

void Catalogue::AreaTxt2Change2()
{
    showArea(true);
}

void Catalogue::AreaButtonClick(int index)
{
    if (refuseDuringBatch()) {
        return;
    }
    if (index < 0 || index >= m_w.AreaTxt2->count()) {
        return;
    }
    m_bar->setHighlighted(m_xz, false);
    m_w.AreaTxt2->setCurrentIndex(index);
    m_xz = index;

    const LineListDocument::Section* section = document().findArea(m_w.AreaTxt2->currentText());
    if (!section || section->entries.empty()) {
        m_model->clear();
        m_w.IPAddrTxt->clear();
        return;
    }
    AreaTxt2Change();

    // Back in the remembered area, the remembered line is current again.
    const std::optional<int> rememberedArea =
        rememberedNumber(readRemembered(m_registry, kAreaIndexValue));
    if (m_w.IPAddrTxt->count() == 0) {
        return;
    }
    if (rememberedArea && *rememberedArea == m_w.AreaTxt2->currentIndex()) {
        m_w.IPAddrTxt->setCurrentIndex(
            rememberedIndex(readRemembered(m_registry, kLineIndexValue), m_w.IPAddrTxt->count()));
    } else {
        m_w.IPAddrTxt->setCurrentIndex(0);
    }
}

void Catalogue::AreaTxtChange()
{
    fillLines(m_w.AreaTxt->currentText());
}

void Catalogue::vt1HeaderClick(int column)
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
    m_w.IPAddrTxt->setCurrentIndex(m_w.IPAddrTxt->findText(name, Qt::MatchFixedString));
}

void Catalogue::vt1Click()
{
    const QModelIndex focused = m_w.vt1->currentIndex();
    if (!focused.isValid() || focused.row() >= m_model->rowCount()) {
        if (m_w.IPAddrTxt->count() > 0) {
            m_w.IPAddrTxt->setCurrentIndex(0);
        }
        return;
    }
    const QString name = m_model->record(focused.row()).name;
    if (!name.isEmpty()) {
        selectLineByName(name);
    }
    m_w.linelabel->setText(pickText(m_state.LanguageCode, kCurrentLinePrefix) +
                           m_w.IPAddrTxt->currentText());
}

void Catalogue::vt1DblClick()
{
    vt1Click(); // the same as a click; a double-click does not connect
}

void Catalogue::linenamesearchClick()
{
    m_state.SearchAreaIndex = m_w.AreaTxt2->currentIndex();
    RefillAreas();
    AreaTxt2Change2();
    if (m_model->rowCount() > 0) {
        selectLineByName(m_model->record(0).name);
    }
}

void Catalogue::N19Click()
{
    QGuiApplication::clipboard()->setText(m_w.IPAddrTxt->currentText());
}

void Catalogue::showStartArea()
{
    if (!FillAreas()) {
        m_w.AreaTxt2->setCurrentIndex(m_w.AreaTxt2->count() > 0 ? 0 : -1);
        AreaTxt2Change();
    }
    if (m_zz >= 0) {
        AreaButtonClick(m_zz);
    }
}

void Catalogue::applyLanguage()
{
    const int language = m_state.LanguageCode;
    m_model->setLanguage(language);
    const std::pair<QAction*, const Text*> items[] = {
        {m_N17, &kSingleTestCaption}, {m_N18, &kConnectCaption}, {m_N19, &kCopyNameCaption}};
    for (const auto& [action, text] : items) {
        if (std::find(m_ownActions.begin(), m_ownActions.end(), action) != m_ownActions.end()) {
            action->setText(pickText(language, *text));
        }
    }
}

void Catalogue::writeRememberedSelection()
{
    catalogue::writeRememberedSelection(m_registry, m_w.AreaTxt2->currentIndex(),
                                        m_w.IPAddrTxt->currentIndex());
}

void Catalogue::showLineMenu(const QPoint& pos)
{
    m_lineMenu->popup(m_w.vt1->viewport()->mapToGlobal(pos));
}

bool Catalogue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_w.com_game) {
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
                    !m_w.vt1->indexAt(mouse->position().toPoint()).isValid()) {
                    vt1Click(); // a click beside the rows counts as a click too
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
