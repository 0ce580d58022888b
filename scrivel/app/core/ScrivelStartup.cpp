#include "scrivel/app/core/ScrivelStartup.h"

#include "common/OmbryStringManip.h"
#include "common/SafeFile.h"
#include "common/TextLines.h"

std::vector<std::string> ReadSettingsFile(const std::string& path)
{
    // Bounded and non-blocking: a pipe or a link to a device in its place must not hang or flood
    // the start-up. A link to a regular file is the user's own way to keep it elsewhere.
    std::string text;
    try {
        text = ReadRegularFile(path, {.maxBytes = kMaxSettingsFileBytes, .followLinks = true});
    } catch (const SafeFileError&) {
        return {};
    }
    return SplitLines(text);
}

std::string SettingValue(const std::vector<std::string>& lines, std::string_view name)
{
    for (const std::string& line : lines) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (SameWithoutCase(std::string_view(line).substr(0, eq), name))
            return line.substr(eq + 1);
    }
    return {};
}

StartupOptions ReadStartup(const std::string& programDir, const std::vector<std::string>& settings,
                           const std::optional<std::string>& firstArgument)
{
    StartupOptions options;
    options.commandPath = SettingValue(settings, "d3CommandPath");
    // An empty value would become the delimiter alone, i.e. the root directory.
    if (options.commandPath.empty() || options.commandPath == "/" || options.commandPath == "\\")
        options.commandPath = programDir;
    options.accountDefault = SettingValue(settings, "AccountDefault");

    if (!firstArgument)
        return options;
    const std::string& argument = *firstArgument;
    if (SameWithoutCase(std::string_view(argument).substr(0, 5), "path=")) {
        std::string path = argument.substr(5);
        if (!path.empty()) {
            options.commandPath = path;
            options.commandPathFromArgument = true;
        }
    } else if (!argument.empty()) {
        options.localFile = argument;
    }
    return options;
}
