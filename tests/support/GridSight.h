// What a user sees of a table: whether its columns fill its visible width, and which cell texts
// do not fit their column and show cut or elided.
#pragma once

#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>

// The columns together span the visible width, give or take a few pixels, with nothing to
// scroll sideways and no column squeezed out of sight.
inline bool ColumnsFillGrid(const QTableWidget& grid, int slack = 5)
{
    int used = 0;
    for (int column = 0; column < grid.columnCount(); ++column) {
        if (grid.columnWidth(column) <= 0)
            return false;
        used += grid.columnWidth(column);
    }
    const int spare = grid.viewport()->width() - used;
    return spare >= 0 && spare <= slack && grid.horizontalScrollBar()->maximum() == 0;
}

// Texts wider than their column's room (the style's text margins taken off both sides).
inline QStringList CutTexts(const QTableWidget& grid)
{
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    QStringList cut;
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            if (const QTableWidgetItem* item = grid.item(row, column))
                if (grid.fontMetrics().horizontalAdvance(item->text()) + 2 * margin >
                    grid.columnWidth(column))
                    cut << item->text();
    return cut;
}
