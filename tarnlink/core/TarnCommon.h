// One connection profile: a ".d3c" file of name=value lines beside the program (host, port, the
// text sent on connect, auto-login, Quorl, the relay's check, the auto-login actions and the key
// map). Edits change memory only; LoadFile and SaveFile are the only disk access.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The directory of the running program, with a trailing "/".
std::string ProgramDirectory();

// Whole decimal integer with an optional sign that fits 32 bits; fallback otherwise.
int ToIntDef(std::string_view text, int fallback);

// Bad input from the user, with the message to show; nothing has been changed when it is thrown.
class EInputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A port as typed in the port box or stored in a profile: 23 when empty or not a number; a number
// outside 1 to 65535 throws EInputError instead of wrapping round to another port.
int PortFromText(const std::string& text);

// Only a line that begins with this is a key-map line.
inline constexpr std::string_view kKeyMapPrefix = "KEYMAP_EX-";

// A profile is a few hundred short lines; a larger file is not read.
inline constexpr std::size_t kMaxProfileBytes = 32u << 20;

class TTarnSetting
{
public:
    // Loads the profile file when it exists; otherwise the profile starts empty. A file that
    // cannot be read (no permission, not a regular file, too large) also leaves it empty, with
    // the reason in LoadError. directory is the program's directory (a "/" is added when missing).
    explicit TTarnSetting(std::string connectionName, std::string directory = ProgramDirectory());

    // Why the profile file could not be read at construction; empty when it was read or is missing.
    const std::string& LoadError() const { return loadError_; }

    const std::string& ConnectionName() const { return connectionName_; }
    const std::string& Directory() const { return directory_; }
    // directory + escaped connection name + ".d3c"
    std::string FilePath() const;

    // Replaces every line by the file's lines; path empty: the profile's own file. Throws
    // SafeFileError (a std::runtime_error) with the file error; the lines stay as they were then.
    void LoadFile(const std::string& path = {});
    // Writes every line followed by CR LF under a temporary name and moves it into place.
    // Throws SafeFileError; and EInputError, writing nothing, for a file larger than
    // kMaxProfileBytes, which LoadFile and ListConnections would refuse.
    void SaveFile(const std::string& path = {}) const;

    std::string GetHost() const;
    void SetHost(std::string_view host);
    int GetPort() const;
    void SetPort(int port);
    // As stored: line breaks kept as "<13>" and "<10>".
    std::string GetOnConnect() const;
    // Stores every CR as "<13>" and every LF as "<10>", so the text stays one line.
    void SetOnConnect(std::string_view text);
    bool IsAutoLogin() const;
    void SetConnectMethod(int method);
    bool GetScrivelCheck() const;
    void SetScrivelCheck(bool on);
    int GetQuorlVersion() const;
    std::string GetQuorlPhrase() const;
    std::string GetQuorl() const;
    // Empty removes the line; otherwise stored only as "version;phrase" with version 0 to 2.
    void SetQuorl(std::string_view value);

    // The action lines, each followed by CR LF, in file order.
    std::string GetActionsText() const;
    // The key-map lines, each followed by CR LF, in file order.
    std::string GetKeyMapText() const;
    // The action named by waitText gets sendText; an empty sendText removes it.
    void SetAction(std::string_view waitText, std::string_view sendText);
    // Rebuilds the profile: settings, the new actions, then the current key map.
    void SetActionsText(std::string_view text);
    // Rebuilds the profile: settings, the new key map, then the current actions.
    void SetKeyMapText(std::string_view text);
    // Removes the action with that 0-based index among the actions; out of range does nothing.
    void DeleteAction(int index);

    // Value of the first line whose name matches key regardless of case; empty when none.
    std::string Value(std::string_view key) const;
    // Replaces that line in place, appends a new one, or removes it when value is empty.
    void SetValue(std::string_view key, std::string_view value);
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    // Lines that are neither the first line of a setting key nor key-map lines.
    std::vector<bool> ActionMask() const;
    void Rebuild(std::string_view first, std::string_view second);

    std::vector<std::string> lines_;
    std::string connectionName_;
    std::string directory_;
    std::string loadError_;
};

// "See Text" and "Action" for each action line, as the two-column grid shows them: the text
// before the first "=" and the text after it (a line without "=" shows whole in the Action column).
struct ActionGridRows
{
    int rowCount = 10; // header row included, at least 10
    std::vector<std::pair<std::string, std::string>> rows;
};
ActionGridRows MakeActionGridRows(std::string_view actionsText);

// Names of the profiles in directory, each followed by CR LF; empty when there is none. An entry
// that cannot be a profile (a directory, a pipe, a device, or larger than kMaxProfileBytes, also
// when reached through a link) is left out.
std::string ListConnections(const std::string& directory);
