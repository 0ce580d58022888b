// The logic of the Connections tab: the profile being edited (separate from the connection in
// use), the fields shown for it, the two-column action grid and the key-map editor's table. The
// tab's widgets mirror them; nothing reaches the disk before Save.
#pragma once

#include "tarnlink/core/KeyMap.h"
#include "tarnlink/core/TarnCommon.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TConnectionsEditor
{
public:
    // What the tab's edit boxes and check boxes hold.
    struct Fields
    {
        std::string host;
        std::string port;
        std::string onConnect; // as stored, with "<13>" for line breaks
        bool autoLogin = false;
        int quorlOption = -1; // -1 nothing chosen, 0 "No", 1 "Version 1", 2 "Version 2"
        std::string quorlPhrase;
        bool scrivelCheck = false;
    };
    // Row 0 is the "See Text" / "Action" header once a profile has been shown.
    using Grid = std::vector<std::array<std::string, 2>>;

    // directory: where the profiles live (the program's directory).
    explicit TConnectionsEditor(std::string directory);

    Fields fields;
    const Grid& GridCells() const { return grid_; }
    // The selected grid row, at least 1.
    int Row() const { return row_; }
    void SetRow(int row);
    bool ActionPanelVisible() const { return actionPanelVisible_; }
    bool QuorlPhraseVisible() const { return fields.quorlOption == 2; }
    // The profile being edited, or nullptr before the name box first changed.
    TTarnSetting* Editing() const { return editing_.get(); }
    const std::string& Directory() const { return directory_; }
    // The name box's text, as last changed.
    const std::string& Title() const { return title_; }
    // The key-map editor's table: filled from a profile's key-map lines when it is shown, its
    // lines saved with the profile.
    TKeyTable& KeyMapTable() { return keyMap_; }
    // The profiles beside the program, in the order the directory lists them.
    std::vector<std::string> ProfileNames() const;

    // The name box's text changed (typed or chosen): a new profile of that name, the fields and
    // grid filled from it when it has a host. The check marks, the Quorl choice and the key map
    // keep what was shown before when it has none. True when the key-map table was filled anew.
    bool TitleChanged(const std::string& title);
    // The name box takes the entry at index of the profiles listed now (none for -1), as it does
    // when a session connects; a change of its text shows that profile.
    void ShowProfileAt(int index);
    // Writes the fields and the grid into the profile and saves its file. Throws EInputError for
    // a port outside 1 to 65535 or a profile too large to be read back, and std::runtime_error
    // when the file cannot be written; the profile and its file are unchanged then.
    void Save(const std::string& title);
    // Deletes the edited profile's file; the fields and the profile stay, so Save writes it again.
    void DeleteConnection();

    void AddAction();
    // A blank action before the selected row; on any row below the last action, after it.
    void InsertAction();
    void DeleteAction();
    void MoveUp();
    void MoveDown();
    // Appends the actions collected in the Auto Login Actions window (when it has a profile).
    void FromActions(const TTarnSetting* collection);
    // A cell's text changed while being edited.
    void CellEdited(int column, int row, const std::string& text);

    // Every grid row from 1 on as "See Text=Action" CR LF.
    std::string GridActionsText() const;

private:
    void ShowActions(const std::string& actionsText);
    // Swaps two actions; false when either index is beyond the actions.
    bool SwapActions(int a, int b);

    std::string directory_;
    std::string title_;
    TKeyTable keyMap_;
    std::unique_ptr<TTarnSetting> editing_;
    Grid grid_;
    int row_ = 1;
    bool actionPanelVisible_ = false;
};
