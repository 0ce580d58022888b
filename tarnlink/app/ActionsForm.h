// The "Auto Login Actions" window: collects wait-for/send pairs in the profile named
// "ActionForm" (read from its ".d3c" file when there is one, never saved by this window), fed by
// "&Add to Actions" on the terminal and edited in a two-column grid. Its actions reach a real
// connection only through the Connections tab. The grid is made when the window first shows.
#pragma once

#include "tarnlink/core/TarnCommon.h"

#include <QWidget>

#include <string>

class QAction;
class QTableWidget;

class TAutoLoginActionForm : public QWidget
{
    Q_OBJECT
public:
    explicit TAutoLoginActionForm(const std::string& directory = ProgramDirectory(),
                                  QWidget* parent = nullptr);

    // "&Add to Actions": the text (the terminal's selection, as copied to the clipboard) becomes
    // one more action with an empty send text; the grid is refilled and the window shown.
    void AddtoActions1Click(const std::string& clipboardText);

    TTarnSetting& Profile() { return profile_; }
    void setVisible(bool visible) override;

    QTableWidget* ActionStringGrid = nullptr; // none before the window first shows
    QAction* Delete1;
    QAction* ClearAll1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildGrid();
    void Refill();
    void ActionStringGridSetEditText(int row, int column);
    void Delete1Click();
    void ClearAll1Click();

    TTarnSetting profile_;
    bool filling_ = false;
};
