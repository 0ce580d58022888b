/*
 * Reads and writes connection profiles as ordered name=value lines. A line is a setting when it is
 * the first line named by one of the six setting keys, and a key-map line when it starts with
 * kKeyMapPrefix; every other line is an action, whose name is the text waited for and whose value
 * is the text sent. TTarnSetting loads its lines from the directory and the escaped connection
 * name plus ".d3c". It looks values up case-insensitively at the first "=", and rebuilds all its
 * lines when the actions or the key map are replaced. Alongside sit the port and integer parsing,
 * the action grid split and the directory listing of profiles.
 */
#include "tarnlink/core/TarnCommon.h"

#include "common/OmbryStringManip.h"
#include "common/SafeFile.h"
#include "common/TextLines.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kDefaultPort = 23;
constexpr std::array<std::string_view, 6> kSettingKeys = {"PORT", "ONCONNECT", "CONNECTMETHOD",
                                                          "HOST", "QUORL",     "SCRIVELCHECK"};

bool HasName(std::string_view line)
{
    return line.find('=') != std::string_view::npos;
}

// The whole line when it holds no "=".
std::string_view NameOf(std::string_view line)
{
    return line.substr(0, line.find('='));
}

// Compared byte for byte, unlike names, which ignore case.
bool IsKeyMapLine(std::string_view line)
{
    return line.substr(0, kKeyMapPrefix.size()) == kKeyMapPrefix;
}

// Every line ends with a line break, so texts can be joined without merging lines.
std::string WithLineEnd(std::string_view text)
{
    // Empty text stays empty, and text already ending in "\r" or "\n" is left as it is.
    std::string result(text);
    if (!result.empty() && result.back() != '\n' && result.back() != '\r')
        result += kCrLf;
    return result;
}

// The name=value rule: replaced in place, appended, or removed when value is empty.
void SetValueIn(std::vector<std::string>& lines, std::string_view key, std::string_view value)
{
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        // Only the first matching line is replaced or removed, and later duplicates stay. The
        // key's spelling replaces the line's name; the return right after erase keeps the iterator
        // from being used again.
        if (!HasName(*line) || !SameWithoutCase(NameOf(*line), key))
            continue;
        if (value.empty())
            lines.erase(line);
        else
            *line = std::string(key) + "=" + std::string(value);
        return;
    }
    if (!value.empty())
        lines.push_back(std::string(key) + "=" + std::string(value));
}

} // namespace

std::string ProgramDirectory()
{
    std::array<char, PATH_MAX> buffer{};
    // readlink adds no terminating NUL, so the returned length bounds the string; on failure the
    // current directory is used.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return "./";
    std::string path(buffer.data(), static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

int ToIntDef(std::string_view text, int fallback)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    // Empty text and a lone sign give the fallback; so does any space or other non-digit.
    if (at == text.size())
        return fallback;
    long long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return fallback;
        value = value * 10 + (text[at] - '0');
        // Stopping at INT_MAX + 1 keeps the long long from overflowing. That bound is accepted
        // only when negated: "-2147483648" gives INT_MIN, while "2147483648" gives the fallback.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return fallback;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        return fallback;
    return static_cast<int>(value);
}

int PortFromText(const std::string& text)
{
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    size_t end = text.size();
    while (end > start && text[end - 1] == ' ')
        --end;
    const std::string trimmed = text.substr(start, end - start);
    // Only spaces are trimmed. Text with no digits, or with a non-digit, yields 23 without an
    // error: "", "abc" and "8 0" all give 23.
    size_t digits = trimmed.size() > 0 && (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    if (digits == trimmed.size() || !std::all_of(trimmed.begin() + digits, trimmed.end(),
                                                 [](unsigned char c) { return std::isdigit(c); }))
        return 23;
    // Compared as text first so that a number of any length is judged, not wrapped.
    const std::string number = trimmed.substr(digits);
    const size_t firstNonZero = number.find_first_not_of('0');
    const bool negative = trimmed[0] == '-' && firstNonZero != std::string::npos;
    // Leading zeros are skipped: "0080" is 80. "0", "000" and "-0" have no non-zero digit and
    // throw, as do "-5" and anything over 65535. Checking five significant digits first keeps stoi
    // from overflowing.
    if (negative || firstNonZero == std::string::npos || number.size() - firstNonZero > 5 ||
        std::stoi(number) > 65535)
        throw EInputError("The port must be a number from 1 to 65535; \"" + trimmed + "\" is not.");
    return std::stoi(number);
}

TTarnSetting::TTarnSetting(std::string connectionName, std::string directory)
    : connectionName_(std::move(connectionName)), directory_(std::move(directory))
{
    if (directory_.empty() || directory_.back() != '/')
        directory_ += '/';
    struct stat info
    {
    };
    // A missing profile leaves lines_ empty, which is no error; stat follows links, so a link to
    // an existing file is loaded. Only SafeFileError is kept in loadError_, and any other
    // exception propagates.
    if (::stat(FilePath().c_str(), &info) != 0)
        return;
    try {
        LoadFile();
    } catch (const SafeFileError& error) {
        loadError_ = error.what();
    }
}

std::string TTarnSetting::FilePath() const
{
    return directory_ + EscapeFileName(connectionName_) + ".d3c";
}

void TTarnSetting::LoadFile(const std::string& path)
{
    // The user may keep a profile behind a link of their own.
    lines_ = SplitLines(ReadRegularFile(path.empty() ? FilePath() : path,
                                        {.maxBytes = kMaxProfileBytes, .followLinks = true}));
}

void TTarnSetting::SaveFile(const std::string& path) const
{
    const std::string content = JoinCrLf(lines_);
    // Checked before anything is written, so an over-size profile leaves the file on disk
    // untouched.
    if (content.size() > kMaxProfileBytes)
        throw EInputError("The connection profile would take " + std::to_string(content.size()) +
                          " bytes, more than the " + std::to_string(kMaxProfileBytes >> 20) +
                          " MB a profile may hold; it was not saved. Shorten its key map or its actions.");
    WriteFileSafely(path.empty() ? FilePath() : path, content);
}

std::string TTarnSetting::Value(std::string_view key) const
{
    // The first matching line wins. The value is everything after its first "=", so it may hold
    // "="; a missing key and an empty value both give "".
    for (const std::string& line : lines_)
        if (HasName(line) && SameWithoutCase(NameOf(line), key))
            return TextAfter(line, "=");
    return {};
}

void TTarnSetting::SetValue(std::string_view key, std::string_view value)
{
    SetValueIn(lines_, key, value);
}

std::string TTarnSetting::GetHost() const
{
    return Value("HOST");
}

void TTarnSetting::SetHost(std::string_view host)
{
    SetValue("HOST", host);
}

int TTarnSetting::GetPort() const
{
    // ToIntDef rejects spaces, so "PORT= 80" reads as 23.
    return ToIntDef(Value("PORT"), kDefaultPort);
}

void TTarnSetting::SetPort(int port)
{
    SetValue("PORT", std::to_string(port));
}

std::string TTarnSetting::GetOnConnect() const
{
    return Value("ONCONNECT");
}

void TTarnSetting::SetOnConnect(std::string_view text)
{
    // CR and LF become "<13>" and "<10>", keeping the text on one profile line.
    SetValue("ONCONNECT", ReplaceAll(ReplaceAll(text, "\r", "<13>"), "\n", "<10>"));
}

bool TTarnSetting::IsAutoLogin() const
{
    // Any non-zero number turns it on; a missing or non-numeric value reads as off.
    return ToIntDef(Value("CONNECTMETHOD"), 0) != 0;
}

void TTarnSetting::SetConnectMethod(int method)
{
    SetValue("CONNECTMETHOD", std::to_string(method));
}

bool TTarnSetting::GetScrivelCheck() const
{
    const std::string value = Value("SCRIVELCHECK");
    // Only a lowercase "y" counts as on; off is written as "N", so the line stays present.
    return !value.empty() && value[0] == 'y';
}

void TTarnSetting::SetScrivelCheck(bool on)
{
    SetValue("SCRIVELCHECK", on ? "y" : "N");
}

int TTarnSetting::GetQuorlVersion() const
{
    // 0 when the field is missing or not a number.
    return ToIntDef(GetField(GetQuorl(), ';', 1), 0);
}

// Everything after the first ";", so a phrase may hold ";" itself.
std::string TTarnSetting::GetQuorlPhrase() const
{
    return TextAfter(GetQuorl(), ";");
}

std::string TTarnSetting::GetQuorl() const
{
    return Value("QUORL");
}

void TTarnSetting::SetQuorl(std::string_view value)
{
    // A non-empty value without ";" or with a version outside 0 to 2 is ignored, keeping the old
    // value; empty removes the line.
    if (!value.empty()) {
        if (value.find(';') == std::string_view::npos)
            return;
        const int version = ToIntDef(GetField(value, ';', 1), -1);
        if (version < 0 || version > 2)
            return;
    }
    SetValue("QUORL", value);
}

std::vector<bool> TTarnSetting::ActionMask() const
{
    std::vector<bool> isAction(lines_.size(), true);
    // Only the first line per setting key is excluded, so a second "HOST=" line counts as an
    // action, as does every line without "=".
    for (std::string_view key : kSettingKeys) {
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (HasName(lines_[i]) && SameWithoutCase(NameOf(lines_[i]), key)) {
                isAction[i] = false;
                break;
            }
        }
    }
    for (size_t i = 0; i < lines_.size(); ++i)
        if (IsKeyMapLine(lines_[i]))
            isAction[i] = false;
    return isAction;
}

std::string TTarnSetting::GetActionsText() const
{
    const std::vector<bool> isAction = ActionMask();
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (isAction[i])
            text += lines_[i] + std::string(kCrLf);
    return text;
}

std::string TTarnSetting::GetKeyMapText() const
{
    const std::vector<bool> isAction = ActionMask();
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!isAction[i] && IsKeyMapLine(lines_[i]))
            text += lines_[i] + std::string(kCrLf);
    return text;
}

void TTarnSetting::SetAction(std::string_view waitText, std::string_view sendText)
{
    // The wait text is the name, so an action with the same wait text, regardless of case, is
    // replaced, and an empty send text deletes it.
    SetValue(waitText, sendText);
}

void TTarnSetting::SetActionsText(std::string_view text)
{
    std::string actions(text);
    // When no line holds "=", one is appended to the last line, which becomes a name with an empty
    // value; empty text becomes "=", which Rebuild drops.
    if (actions.find('=') == std::string::npos)
        actions += "=";
    // Actions go before the key map here, and SetKeyMapText puts them after it, so the order of
    // the two parts swaps.
    Rebuild(actions, GetKeyMapText());
}

void TTarnSetting::SetKeyMapText(std::string_view text)
{
    Rebuild(text, GetActionsText());
}

void TTarnSetting::Rebuild(std::string_view first, std::string_view second)
{
    std::vector<std::string> settings;
    // Only these five settings are re-created. PORT is always written, normalised by GetPort, so
    // "PORT=abc" becomes "PORT=23"; the others only when non-empty.
    SetValueIn(settings, "PORT", std::to_string(GetPort()));
    SetValueIn(settings, "ONCONNECT", GetOnConnect());
    SetValueIn(settings, "CONNECTMETHOD", Value("CONNECTMETHOD"));
    SetValueIn(settings, "HOST", GetHost());
    SetValueIn(settings, "QUORL", GetQuorl());

    // Each part ends its last line, so no line runs into the next part's first.
    const std::string joined = JoinCrLf(settings) + WithLineEnd(first) + WithLineEnd(second);
    std::vector<std::string> lines = SplitLines(joined);
    // Blank lines and a bare "=" are dropped.
    std::erase_if(lines, [](const std::string& line) { return line.empty() || line == "="; });
    lines_ = std::move(lines);
}

void TTarnSetting::DeleteAction(int index)
{
    if (index < 0)
        return;
    const std::vector<bool> isAction = ActionMask();
    // The index counts actions only, from 0 in file order; an index past the last action does
    // nothing.
    int seen = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!isAction[i])
            continue;
        if (seen++ == index) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

ActionGridRows MakeActionGridRows(std::string_view actionsText)
{
    ActionGridRows grid;
    for (const std::string& line : SplitLines(actionsText)) {
        if (HasName(line))
            grid.rows.emplace_back(std::string(NameOf(line)), TextAfter(line, "="));
        else
            grid.rows.emplace_back(std::string(), line);
    }
    // At least 10 rows and always one more than the lines: 3 actions give 10 rows, 12 give 13.
    grid.rowCount = std::max(10, static_cast<int>(grid.rows.size()) + 1);
    return grid;
}

std::string ListConnections(const std::string& directory)
{
    std::string path = directory;
    if (path.empty() || path.back() != '/')
        path += '/';
    // The names a listing of "*.d3c" gives: the extension without regard to case (compared here,
    // as a pattern match would read the locale's wide character tables at every start for this),
    // names with control bytes left out.
    auto isProfileName = [](const std::string& name) {
        constexpr std::string_view extension = ".d3c";
        return name.size() >= extension.size() &&
               SameWithoutCase(std::string_view(name).substr(name.size() - extension.size()), extension) &&
               !HasControlBytes(name);
    };
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            struct stat link
            {
            };
            // lstat does not follow links, so a dangling link passes here.
            if (isProfileName(name) && ::lstat((path + name).c_str(), &link) == 0)
                names.push_back(std::move(name));
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string result;
    for (const std::string& name : names) {
        struct stat info
        {
        };
        // stat follows links. Names whose target is not a regular file, or is over the profile
        // limit, are skipped, while a name whose stat fails is still listed.
        if (::stat((path + name).c_str(), &info) == 0 &&
            (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kMaxProfileBytes))
            continue;
        // The extension goes first: the empty name is escaped as a whole ("%00.d3c").
        result += UnescapeFileName(std::string_view(name).substr(0, name.size() - 4)) + std::string(kCrLf);
    }
    return result;
}
