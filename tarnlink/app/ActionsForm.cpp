#include "tarnlink/app/ActionsForm.h"

#include "tarnlink/app/TarnCommonGrid.h"

#include <QAction>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

std::string CellText(const QTableWidget& grid, int row, int column)
{
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text().toLatin1().toStdString() : std::string();
}

} // namespace

TAutoLoginActionForm::TAutoLoginActionForm(const std::string& directory, QWidget* parent)
    : QWidget(parent, Qt::Window), profile_("ActionForm", directory)
{
    setWindowTitle("Auto Login Actions");
    // A helper window: closing the main window ends the program while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    new QVBoxLayout(this);
    Delete1 = new QAction("&Delete Entry", this);
    ClearAll1 = new QAction("&Clear All", this);
    connect(Delete1, &QAction::triggered, this, &TAutoLoginActionForm::Delete1Click);
    connect(ClearAll1, &QAction::triggered, this, &TAutoLoginActionForm::ClearAll1Click);
}

void TAutoLoginActionForm::setVisible(bool visible)
{
    // Most sessions never show this window: its grid, and the item views it brings, wait until then.
    if (visible && !ActionStringGrid)
        BuildGrid();
    QWidget::setVisible(visible);
}

void TAutoLoginActionForm::BuildGrid()
{
    ActionStringGrid = new QTableWidget(this);
    ActionStringGrid->setObjectName("ActionStringGrid");
    ActionStringGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout()->addWidget(ActionStringGrid);
    ActionStringGrid->addAction(Delete1);
    ActionStringGrid->addAction(ClearAll1);
    connect(ActionStringGrid, &QTableWidget::cellChanged, this,
            &TAutoLoginActionForm::ActionStringGridSetEditText);
    Refill();
}

void TAutoLoginActionForm::AddtoActions1Click(const std::string& clipboardText)
{
    profile_.SetActionsText(profile_.GetActionsText() + clipboardText + "=\r\n");
    Refill();
    show();
}

void TAutoLoginActionForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Refill();
}

void TAutoLoginActionForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Until the window is first shown the grid's viewport keeps a default size, so the columns
    // fitted when the grid was filled and at the first resize are far too narrow.
    FitActionGridColumns(*ActionStringGrid);
}

void TAutoLoginActionForm::Refill()
{
    if (!ActionStringGrid)
        return;
    filling_ = true;
    FillActionGrid(*ActionStringGrid, profile_.GetActionsText());
    FitActionGridColumns(*ActionStringGrid);
    filling_ = false;
}

void TAutoLoginActionForm::ActionStringGridSetEditText(int row, int /*column*/)
{
    if (filling_ || row < 1)
        return;
    const std::string wait = CellText(*ActionStringGrid, row, 0);
    if (!wait.empty())
        profile_.SetAction(wait, CellText(*ActionStringGrid, row, 1));
}

void TAutoLoginActionForm::Delete1Click()
{
    const int row = ActionStringGrid->currentRow();
    if (row >= 1) {
        const std::string wait = CellText(*ActionStringGrid, row, 0);
        if (!wait.empty())
            profile_.SetAction(wait, "");
    }
    Refill();
}

void TAutoLoginActionForm::ClearAll1Click()
{
    profile_.SetActionsText("");
    Refill();
}
