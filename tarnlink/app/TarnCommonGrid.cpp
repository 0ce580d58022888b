/*
 * Puts an actions text into a two-column QTableWidget, its rows coming from MakeActionGridRows,
 * and sizes both columns to the viewport.
 */
#include "tarnlink/app/TarnCommonGrid.h"

#include "tarnlink/app/Latin1Text.h"
#include "tarnlink/core/TarnCommon.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {

QTableWidgetItem* Cell(const std::string& text)
{
    return new QTableWidgetItem(Latin1(text));
}

} // namespace

void FillActionGrid(QTableWidget& grid, std::string_view actionsText)
{
    const ActionGridRows model = MakeActionGridRows(actionsText);
    grid.clearContents();
    grid.setColumnCount(2);
    grid.setRowCount(model.rowCount);
    grid.horizontalHeader()->hide();
    grid.verticalHeader()->hide();
    // Every cell gets an empty item, so item() in the filling loop below returns no null for the
    // rows the model counts.
    for (int row = 0; row < model.rowCount; ++row)
        for (int column = 0; column < 2; ++column)
            grid.setItem(row, column, Cell({}));
    for (int column = 0; column < 2; ++column) {
        QTableWidgetItem* header = Cell(column == 0 ? "See Text" : "Action");
        // Header cells are enabled but neither selectable nor editable.
        header->setFlags(Qt::ItemIsEnabled);
        grid.setItem(0, column, header);
    }
    for (size_t i = 0; i < model.rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        grid.item(row, 0)->setText(Latin1(model.rows[i].first));
        grid.item(row, 1)->setText(Latin1(model.rows[i].second));
    }
}

void FitActionGridColumns(QTableWidget& grid)
{
    // A 404-pixel viewport gives (404 - 4) / 2 = 200 for each column.
    const int width = (grid.viewport()->width() - 4) / 2;
    grid.setColumnWidth(0, width);
    grid.setColumnWidth(1, width);
}
