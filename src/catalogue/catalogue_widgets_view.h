// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/catalogue.h"

#include <QObject>
#include <QPointer>
#include <vector>

class QAbstractButton;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTreeView;
class QWidget;

namespace qv::catalogue {

class AreaBar;

// The line widgets of a window (their objectNames in quotes). The window creates them; the view
// puts the area bar into areaBarContainer and creates the line menu and its items when none are
// given.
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
    // `N18`, copy line name `N19`).
    QMenu* lineMenu = nullptr;
    QAction* singleTestAction = nullptr;
    QAction* connectAction = nullptr;
    QAction* copyNameAction = nullptr;
};

// The window's line widgets as the catalogue sees them: it shows what the catalogue sets, answers
// what it reads, and forwards the user's clicks, searches and menu choices to its handlers. It
// belongs to the window that made the widgets and lives as long as they do.
class CatalogueWidgetsView final
  : public QObject
  , public CatalogueView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CatalogueWidgetsView)

public:
    explicit CatalogueWidgetsView(const CatalogueWidgets& widgets, QObject* parent = nullptr);
    ~CatalogueWidgetsView() override;

    // Shows the catalogue's rows in the line list and sends the widgets' events to its handlers;
    // once, before the window is shown.
    void attach(Catalogue& catalogue);
    // Captions of the menu items this view made itself, in the language `language`.
    void applyLanguage(int language);

    AreaBar* areaBar() const;
    QMenu* lineMenu() const;
    // The items of the line menu: single test, connect, copy line name.
    QAction* singleTestAction() const;
    QAction* connectAction() const;
    QAction* copyNameAction() const;

    void setAreas(const QStringList& areas) override;
    int areaCount() const override;
    int currentArea() const override;
    QString currentAreaText() const override;
    void setCurrentArea(int index) override;
    void setSecondAreas(const QStringList& areas) override;
    void setCurrentSecondArea(int index) override;
    QString currentSecondAreaText() const override;
    void setLines(const QStringList& lines) override;
    int lineCount() const override;
    int currentLine() const override;
    QString currentLineText() const override;
    void setCurrentLine(int index) override;
    int findLine(const QString& name) const override;
    void clearGames() override;
    QString searchText() const override;
    void clearSearch() override;
    int focusedRow() const override;
    void focusRow(int row) override;
    void setAreaTitles(const QStringList& titles) override;
    int areaTitleCount() const override;
    void setAreaTitleHighlighted(int index, bool highlighted) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLineMenu(const QPoint& pos);

    CatalogueWidgets m_w;
    Catalogue* m_catalogue = nullptr;
    QPointer<AreaBar> m_bar;       // lives in the window's container; removed with this object
    QPointer<QMenu> m_ownLineMenu; // the menu, when this object made it
    QPointer<QMenu> m_lineMenu;
    QObject* m_listViewport = nullptr; // only compared with, never called
    QPointer<QAction> m_singleTestAction;
    QPointer<QAction> m_connectAction;
    QPointer<QAction> m_copyNameAction;
    std::vector<QPointer<QAction>> m_ownActions; // the items made here
};

} // namespace qv::catalogue
