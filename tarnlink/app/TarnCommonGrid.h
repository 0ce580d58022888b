// The two grid helpers of the profile: an actions text shown in a two-column table whose row 0
// is the fixed "See Text" / "Action" header, and both columns fitted to the table's width.
#pragma once

#include <string_view>

class QTableWidget;

// Row count := actions + 1, at least 10; every cell emptied; row 0 the header; action i in row i + 1.
void FillActionGrid(QTableWidget& grid, std::string_view actionsText);
// Both column widths := (client width - 4) / 2.
void FitActionGridColumns(QTableWidget& grid);
