#pragma once
// Result panes for the report and alarm tests: the pane element of the real
// screen tree when it has one, created and removed as a screen visit does.
#include "draw/elements.h"
#include "draw/surface.h"
#include "gridview/gridctrl.h"
#include "kit/platform.h"
#include "reports/resultgrid.h"
#include "shell/screens.h"

#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

// The result pane element with the given id inside a screen tree, or null.
inline screen_element *find_result_pane(screen_element *root, int id)
{
    if (!root)
        return nullptr;
    if (root->type == ELEMENT_RESULT_PANE && root->id == id)
        return root;
    for (uint32_t i = 0; i < root->child_count && root->children; ++i)
        if (screen_element *found = find_result_pane(&root->children[i], id))
            return found;
    return nullptr;
}

// The pane element of the report (id 3) or alarm (id 4) screen; a stand-alone
// element when the screen tree has none.
inline screen_element *result_pane_element(int id)
{
    screen_element *found = find_result_pane(id == REPORT_PANE_ID ? &report_screen : &alarm_screen, id);
    if (found)
        return found;
    static screen_element own[2]{};
    screen_element *e = &own[id == 3 ? 0 : 1];
    e->type = ELEMENT_RESULT_PANE;
    e->id = id;
    return e;
}

// Leaves the screen: the pane and its window go, the shared state is cleared.
inline void remove_pane(screen_element *e)
{
    release_pane(e);
}

// Enters the screen: the first drawing of its pane element.
inline CGridCtrl *open_pane(int id, int x = 10, int y = 60, int width = 700, int height = 380)
{
    screen_element *e = result_pane_element(id);
    remove_pane(e);
    show_result_grid(e, x, y, width, height);
    return e->pane;
}

inline QStringList grid_row(const CGridCtrl *grid, int row)
{
    QStringList texts;
    for (int c = 0; c < grid->GetColumnCount(); ++c)
        texts << grid->GetItemText(row, c);
    return texts;
}

inline QList<QStringList> grid_rows(const CGridCtrl *grid)
{
    QList<QStringList> rows;
    for (int r = 0; r < grid->GetRowCount(); ++r)
        rows << grid_row(grid, r);
    return rows;
}

// Expectations "row,column=text".
inline void check_cells(const CGridCtrl *grid, const QStringList &cells)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+),(\\d+)=(.*)$"));
    for (const QString &cell : cells) {
        const QRegularExpressionMatch m = form.match(cell);
        QVERIFY2(m.hasMatch(), qPrintable(cell));
        const int row = m.captured(1).toInt();
        const int column = m.captured(2).toInt();
        QCOMPARE(QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(grid->GetItemText(row, column)), cell);
    }
}

// Right-clicks the grid's cell (1, 1) and chooses the entry of its context
// menu with the given text; returns the texts of the menu's entries (none
// when no menu came).
inline QStringList choose_from_grid_menu(CGridCtrl *grid, const QString &entry)
{
    QStringList texts;
    set_menu_handler([&texts, entry](QMenu &menu) -> QAction * {
        QAction *chosen = nullptr;
        for (QAction *a : menu.actions()) {
            texts << a->text();
            if (a->text() == entry)
                chosen = a;
        }
        return chosen;
    });
    const QRect cell = grid->CellRect(1, 1);
    if (QWidget *target = grid->childAt(cell.center()))
        QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(grid, cell.center()));
    set_menu_handler({});
    return texts;
}
