/*
 * Holds the Connections tab's state without widgets. TitleChanged builds a TTarnSetting for the
 * name and copies its values into the fields, the action grid and the key table. Most action
 * commands first write the grid back into that profile's action text, change the text and rebuild
 * the grid from it. Save copies fields and grid into a copy of the profile and writes its file.
 * Grid row 0 is the header and row_ counts grid rows, so action i sits in grid row i + 1 and row_
 * - 1 is the selected action's index.
 */
#include "tarnlink/app/core/ConnectionsEditor.h"

#include "common/TextLines.h"
#include "tarnlink/app/core/RemoteFormLogic.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace {

// The grid's row count before any profile is shown: all blank, with no header yet.
constexpr int kInitialGridRows = 20;

} // namespace

TConnectionsEditor::TConnectionsEditor(std::string directory)
    : directory_(std::move(directory)), grid_(kInitialGridRows)
{}

std::vector<std::string> TConnectionsEditor::ProfileNames() const
{
    // One name a line; a profile may have the empty name.
    return SplitLines(ListConnections(directory_));
}

void TConnectionsEditor::SetRow(int row)
{
    // Rows below 1 become 1, so row_ - 1 never indexes before the first action.
    row_ = std::max(1, row);
}

void TConnectionsEditor::ShowProfileAt(int index)
{
    const std::vector<std::string> names = ProfileNames();
    // listed: the name shown now is one of the profiles in the directory.
    const bool listed = std::find(names.begin(), names.end(), title_) != names.end();
    // For an index in range, only a different name is loaded, so picking the shown profile again
    // keeps its unsaved edits.
    if (index >= 0 && index < static_cast<int>(names.size())) {
        if (names[static_cast<size_t>(index)] != title_)
            TitleChanged(names[static_cast<size_t>(index)]);
    } else if (listed && !title_.empty()) {
        // No entry chosen: a listed name goes, a name typed anew stays.
        TitleChanged("");
    }
}

bool TConnectionsEditor::TitleChanged(const std::string& title)
{
    title_ = title;
    // The previous profile is released before the one for the new title is built.
    editing_.reset();
    fields.host.clear();
    fields.port.clear();
    fields.onConnect.clear();
    // Every cell is blanked, the header too; the grid keeps its size until ShowActions refills it.
    for (auto& row : grid_)
        row = {};
    editing_ = std::make_unique<TTarnSetting>(title, directory_);
    // A profile saved under the empty name shows its actions too once it has been reopened.
    actionPanelVisible_ = !title.empty() || !editing_->GetHost().empty();
    // No host: host, port and on-connect stay cleared and the grid blank, and false says the key
    // table was not refilled.
    if (editing_->GetHost().empty())
        return false;
    fields.host = editing_->GetHost();
    fields.port = std::to_string(editing_->GetPort());
    fields.autoLogin = editing_->IsAutoLogin();
    const int version = editing_->GetQuorlVersion();
    // A stored version outside 0 to 2 shows no choice (-1).
    fields.quorlOption = version >= 0 && version <= 2 ? version : -1;
    fields.quorlPhrase = editing_->GetQuorlPhrase();
    fields.onConnect = editing_->GetOnConnect();
    fields.scrivelCheck = editing_->GetScrivelCheck();
    ShowActions(editing_->GetActionsText());
    LoadKeyMap(keyMap_, editing_->GetKeyMapText());
    return true;
}

void TConnectionsEditor::Save(const std::string& title)
{
    // Parsed first, so a bad port throws before any copy is made or the file is touched.
    const int port = PortFromText(fields.port);
    // Built on a copy: a profile that cannot be written leaves the one being edited as it was.
    TTarnSetting saved = editing_ ? *editing_ : TTarnSetting(title, directory_);
    saved.SetHost(fields.host);
    saved.SetPort(port);
    saved.SetConnectMethod(fields.autoLogin ? 1 : 0);
    saved.SetOnConnect(fields.onConnect);
    saved.SetActionsText(GridActionsText());
    saved.SetKeyMapText(SaveKeyMap(keyMap_));
    // -1 (nothing chosen) leaves the Quorl value the profile already had.
    switch (fields.quorlOption) {
    case 0:
        saved.SetQuorl("");
        break;
    case 1:
        saved.SetQuorl("1;");
        break;
    case 2:
        // Option 2 with the phrase "abc" stores "2;abc".
        saved.SetQuorl("2;" + fields.quorlPhrase);
        break;
    default:
        break;
    }
    saved.SetScrivelCheck(fields.scrivelCheck);
    saved.SaveFile();
    // editing_ takes the saved copy only after SaveFile returned, so a throw leaves the edited
    // profile as it was.
    editing_ = std::make_unique<TTarnSetting>(std::move(saved));
}

void TConnectionsEditor::DeleteConnection()
{
    if (!editing_)
        return;
    std::error_code ignored;
    // Errors are ignored: a file already gone counts as deleted.
    std::filesystem::remove(editing_->FilePath(), ignored);
}

std::string TConnectionsEditor::GridActionsText() const
{
    std::string text;
    // Row 0, the header, is skipped; a row ("login:", "bob") gives "login:=bob\r\n" and a blank
    // row gives "=\r\n".
    for (size_t row = 1; row < grid_.size(); ++row)
        text += grid_[row][0] + "=" + grid_[row][1] + "\r\n";
    return text;
}

void TConnectionsEditor::ShowActions(const std::string& actionsText)
{
    const ActionGridRows model = MakeActionGridRows(actionsText);
    // The grid takes the row count the model gives, all blank, then the header and one row per
    // action from row 1.
    grid_.assign(static_cast<size_t>(model.rowCount), {});
    grid_[0] = {"See Text", "Action"};
    for (size_t i = 0; i < model.rows.size(); ++i)
        grid_[i + 1] = {model.rows[i].first, model.rows[i].second};
}

void TConnectionsEditor::AddAction()
{
    if (!editing_)
        return;
    editing_->SetActionsText(GridActionsText());
    grid_.emplace_back();
}

void TConnectionsEditor::InsertAction()
{
    if (!editing_)
        return;
    std::vector<std::string> lines = SplitLines(editing_->GetActionsText());
    // A row anywhere below the last action inserts after it.
    const size_t at = std::min(static_cast<size_t>(row_ - 1), lines.size());
    // The blank keeps the new action alive through a rebuild even while it is left unchanged.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), " =");
    editing_->SetActionsText(JoinCrLf(lines));
    ShowActions(editing_->GetActionsText());
}

void TConnectionsEditor::DeleteAction()
{
    if (!editing_)
        return;
    editing_->SetActionsText(GridActionsText());
    // row_ - 1 is the index of the action under the selected grid row.
    editing_->DeleteAction(row_ - 1);
    ShowActions(editing_->GetActionsText());
}

bool TConnectionsEditor::SwapActions(int a, int b)
{
    // Its callers, MoveUp and MoveDown, have already checked editing_.
    std::vector<std::string> lines = SplitLines(editing_->GetActionsText());
    const int count = static_cast<int>(lines.size());
    if (a < 0 || b < 0 || a >= count || b >= count)
        return false;
    std::swap(lines[static_cast<size_t>(a)], lines[static_cast<size_t>(b)]);
    editing_->SetActionsText(JoinCrLf(lines));
    ShowActions(editing_->GetActionsText());
    return true;
}

void TConnectionsEditor::MoveUp()
{
    if (!editing_)
        return;
    editing_->SetActionsText(GridActionsText());
    const int i = row_ - 1;
    // i 0 is the first action and i below 0 the header; neither moves up.
    if (i <= 0)
        return;
    SwapActions(i, i - 1);
    // row_ follows the action: row_ 3 gives i 2, swapped with index 1, and row_ becomes 2, the
    // grid row of index 1.
    row_ = i;
}

void TConnectionsEditor::MoveDown()
{
    if (!editing_)
        return;
    editing_->SetActionsText(GridActionsText());
    const int i = row_ - 1;
    // grid_.size() - 2 is the action index of the last grid row: with 5 rows (header and 4
    // actions) the move stops at i = 3.
    if (i >= static_cast<int>(grid_.size()) - 2)
        return;
    SwapActions(i, i + 1);
    // row_ 2 gives i 1, swapped with index 2, and row_ becomes 3, the grid row of index 2.
    row_ = i + 2;
}

void TConnectionsEditor::FromActions(const TTarnSetting* collection)
{
    if (!editing_)
        return;
    if (collection)
        editing_->SetActionsText(editing_->GetActionsText() + collection->GetActionsText());
    ShowActions(editing_->GetActionsText());
}

void TConnectionsEditor::CellEdited(int column, int row, const std::string& text)
{
    // Only columns 0 and 1 of an existing row are taken; anything else is ignored.
    if (row < 0 || row >= static_cast<int>(grid_.size()) || column < 0 || column > 1)
        return;
    grid_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    const auto& [seeText, action] = grid_[static_cast<size_t>(row)];
    // A row with no See Text changes only the grid; it reaches the profile at the next
    // GridActionsText write-back or Save.
    if (editing_ && !seeText.empty())
        editing_->SetAction(seeText, action);
}
