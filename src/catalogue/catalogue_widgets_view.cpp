// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue_widgets_view.h"

#include "catalogue/area_bar.h"
#include "catalogue/catalogue_texts.h"
#include "catalogue/line_view.h"
#include "common/language.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace qv::catalogue {

namespace {

// Clears the box and then adds the items, so the box's old selection is discarded; with an empty
// list the box is left with no current index (-1).
void fill(QComboBox* box, const QStringList& items)
{
    box->clear();
    box->addItems(items);
}

} // namespace

// The line menu is either the one the window gave or a new one parented to the line list;
// m_ownLineMenu stays null in the first case, so the destructor deletes only a menu made here.
CatalogueWidgetsView::CatalogueWidgetsView(const CatalogueWidgets& widgets, QObject* parent)
  : QObject(parent)
  , m_w(widgets)
  , m_bar(new AreaBar(widgets.areaBarContainer))
  , m_ownLineMenu(widgets.lineMenu ? nullptr : new QMenu(widgets.lineList))
  , m_lineMenu(widgets.lineMenu ? widgets.lineMenu : m_ownLineMenu.data())
  , m_singleTestAction(widgets.singleTestAction)
  , m_connectAction(widgets.connectAction)
  , m_copyNameAction(widgets.copyNameAction)
{
    // A layout the window already set on the container is kept; only a bare container gets one,
    // with no margins, so the bar fills it.
    if (!m_w.areaBarContainer->layout()) {
        auto* layout = new QVBoxLayout(m_w.areaBarContainer);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    m_w.areaBarContainer->layout()->addWidget(m_bar);

    m_lineMenu->setObjectName(QStringLiteral("linemenu"));
    // Each item the window did not supply is made here, named like the designer items, added to
    // the menu and noted in m_ownActions; that list later decides which items get captions and
    // which ones the destructor deletes.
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

    // Together with the key-press rule in eventFilter, this keeps the game list from taking typed
    // text.
    m_w.gameBox->setEditable(false);
    m_w.gameBox->installEventFilter(this);
    // The viewport is noted once, while the list is whole; eventFilter compares against this
    // pointer and does not ask the list for it again.
    m_listViewport = m_w.lineList->viewport();
    m_listViewport->installEventFilter(this);
    connect(m_w.lineList, &QTreeView::customContextMenuRequested, this,
            &CatalogueWidgetsView::showLineMenu);
}

// QPointer turns each object that Qt already destroyed with its parent into null, and deleting
// null does nothing, so each object is deleted at most once.
CatalogueWidgetsView::~CatalogueWidgetsView()
{
    delete m_bar.data();
    for (const QPointer<QAction>& action : m_ownActions) {
        delete action.data();
    }
    delete m_ownLineMenu.data();
}

// Each widget signal goes to a handler on the catalogue, with the catalogue as context, so these
// connections end when it is destroyed.
void CatalogueWidgetsView::attach(Catalogue& catalogue)
{
    m_catalogue = &catalogue;
    setupLineView(m_w.lineList, catalogue.model());
    connect(m_w.areaBox, &QComboBox::activated, &catalogue, &Catalogue::onAreaChanged);
    connect(m_w.secondAreaBox, &QComboBox::activated, &catalogue, &Catalogue::onSecondAreaChanged);
    connect(m_bar, &AreaBar::itemClicked, &catalogue, &Catalogue::onAreaTitleClicked);
    connect(m_w.lineList->header(), &QHeaderView::sectionClicked, &catalogue,
            &Catalogue::onHeaderClicked);
    connect(m_w.lineList, &QTreeView::clicked, &catalogue, &Catalogue::onLineClicked);
    connect(m_w.lineList, &QTreeView::doubleClicked, &catalogue, &Catalogue::onLineDoubleClicked);
    connect(m_w.searchButton, &QAbstractButton::clicked, &catalogue, &Catalogue::search);
    connect(m_w.searchEdit, &QLineEdit::returnPressed, &catalogue, &Catalogue::search);
    connect(m_copyNameAction, &QAction::triggered, &catalogue, &Catalogue::copyLineName);
    // eventFilter forwards clicks only while this pointer is set, so a click after the catalogue
    // is gone reaches nothing.
    connect(&catalogue, &QObject::destroyed, this, [this] { m_catalogue = nullptr; });
}

// Captions come from the language tables for the three items.
void CatalogueWidgetsView::applyLanguage(int language)
{
    const std::pair<QAction*, const Text*> items[] = {{m_singleTestAction, &kSingleTestCaption},
                                                      {m_connectAction, &kConnectCaption},
                                                      {m_copyNameAction, &kCopyNameCaption}};
    for (const auto& [action, text] : items) {
        // Only items made here are renamed; items the window supplied keep whatever text the
        // window gave them.
        if (std::find(m_ownActions.begin(), m_ownActions.end(), action) != m_ownActions.end()) {
            action->setText(pickText(language, *text));
        }
    }
}

AreaBar* CatalogueWidgetsView::areaBar() const
{
    return m_bar;
}

QMenu* CatalogueWidgetsView::lineMenu() const
{
    return m_lineMenu;
}

QAction* CatalogueWidgetsView::singleTestAction() const
{
    return m_singleTestAction;
}

QAction* CatalogueWidgetsView::connectAction() const
{
    return m_connectAction;
}

QAction* CatalogueWidgetsView::copyNameAction() const
{
    return m_copyNameAction;
}

void CatalogueWidgetsView::setAreas(const QStringList& areas)
{
    fill(m_w.areaBox, areas);
}

int CatalogueWidgetsView::areaCount() const
{
    return m_w.areaBox->count();
}

int CatalogueWidgetsView::currentArea() const
{
    return m_w.areaBox->currentIndex();
}

QString CatalogueWidgetsView::currentAreaText() const
{
    return m_w.areaBox->currentText();
}

void CatalogueWidgetsView::setCurrentArea(int index)
{
    m_w.areaBox->setCurrentIndex(index);
}

void CatalogueWidgetsView::setSecondAreas(const QStringList& areas)
{
    fill(m_w.secondAreaBox, areas);
}

void CatalogueWidgetsView::setCurrentSecondArea(int index)
{
    m_w.secondAreaBox->setCurrentIndex(index);
}

QString CatalogueWidgetsView::currentSecondAreaText() const
{
    return m_w.secondAreaBox->currentText();
}

void CatalogueWidgetsView::setLines(const QStringList& lines)
{
    fill(m_w.lineBox, lines);
}

int CatalogueWidgetsView::lineCount() const
{
    return m_w.lineBox->count();
}

int CatalogueWidgetsView::currentLine() const
{
    return m_w.lineBox->currentIndex();
}

QString CatalogueWidgetsView::currentLineText() const
{
    return m_w.lineBox->currentText();
}

void CatalogueWidgetsView::setCurrentLine(int index)
{
    m_w.lineBox->setCurrentIndex(index);
}

int CatalogueWidgetsView::findLine(const QString& name) const
{
    // The list's own exact-text search, which ignores letter case.
    return m_w.lineBox->findText(name, Qt::MatchFixedString);
}

void CatalogueWidgetsView::clearGames()
{
    m_w.gameBox->clear();
}

QString CatalogueWidgetsView::searchText() const
{
    return m_w.searchEdit->text();
}

void CatalogueWidgetsView::clearSearch()
{
    m_w.searchEdit->clear();
}

// The focused row is the view's current index, which can differ from the selection; an invalid
// index, as on an empty list, gives -1.
int CatalogueWidgetsView::focusedRow() const
{
    const QModelIndex focused = m_w.lineList->currentIndex();
    return focused.isValid() ? focused.row() : -1;
}

// Column 0 of the row becomes the current index, the selection is replaced by that whole row, and
// the list scrolls until the row is visible.
void CatalogueWidgetsView::focusRow(int row)
{
    const QModelIndex index = m_w.lineList->model()->index(row, 0);
    m_w.lineList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    m_w.lineList->scrollTo(index);
}

void CatalogueWidgetsView::setAreaTitles(const QStringList& titles)
{
    m_bar->setItems(titles);
}

int CatalogueWidgetsView::areaTitleCount() const
{
    return m_bar->count();
}

void CatalogueWidgetsView::setAreaTitleHighlighted(int index, bool highlighted)
{
    m_bar->setHighlighted(index, highlighted);
}

// The request position is in viewport coordinates, so it is mapped from the viewport to the screen
// before the menu pops up.
void CatalogueWidgetsView::showLineMenu(const QPoint& pos)
{
    m_lineMenu->popup(m_w.lineList->viewport()->mapToGlobal(pos));
}

bool CatalogueWidgetsView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true drops the event, so typing does nothing here while mouse and other events
    // still reach the box.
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
                // A right-button press, release or double click is swallowed before the tree view
                // sees it, so the current row and selection stay as they were.
                if (mouse->button() == Qt::RightButton) {
                    return true; // the menu opens without moving the focus or the selection
                }
                // The tree view's clicked signal fires only over a row, so a left release below
                // the last row (indexAt invalid) calls the handler directly; for example, a left
                // release in the empty space below the only row still reaches onLineClicked.
                if (event->type() == QEvent::MouseButtonRelease &&
                    mouse->button() == Qt::LeftButton && m_catalogue != nullptr &&
                    !m_w.lineList->indexAt(mouse->position().toPoint()).isValid()) {
                    m_catalogue->onLineClicked(); // a click beside the rows counts as a click too
                }
                break;
            }
            default:
                break;
        }
    }
    // Left presses, every other event and any object not covered above go on to the default
    // handling, so the tree view still processes them.
    return QObject::eventFilter(watched, event);
}

} // namespace qv::catalogue
