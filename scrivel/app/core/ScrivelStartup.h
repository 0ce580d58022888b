// Start-up of the editor program: the settings file "Scrivel.inf" and the first command-line argument.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A settings file is a few short lines; anything larger is not one.
inline constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;

// The lines of a name=value settings file; empty when the file is missing, unreadable, larger than
// kMaxSettingsFileBytes or not a regular file (a pipe, a device, a directory).
std::vector<std::string> ReadSettingsFile(const std::string& path);

// The value of the first line whose name (the text before its first "=") matches name without regard
// to case; empty when there is none.
std::string SettingValue(const std::vector<std::string>& lines, std::string_view name);

// What the main window starts with.
struct StartupOptions
{
    std::string commandPath;              // the command directory (the editor adds the trailing delimiter)
    std::string accountDefault;           // account the D3 dialogs offer when the current item has none
    bool commandPathFromArgument = false; // a "path=" argument named the command directory
    std::string localFile;                // a local text file to open; empty for none
};

// programDir ends with the path delimiter. A "path=" argument (any case) names the command directory;
// any other non-empty argument is a local file to open. A "path=" with nothing after it is ignored, so
// the command directory never becomes the root directory by accident.
StartupOptions ReadStartup(const std::string& programDir, const std::vector<std::string>& settings,
                           const std::optional<std::string>& firstArgument);
