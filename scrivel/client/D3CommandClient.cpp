#include "D3CommandClient.h"

#include "CommandPacket.h"
#include "OmbryStringManip.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// Blanks and control characters off both ends.
std::string Trim(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return std::string(text.substr(first, last - first));
}

bool IsPatternOrBlank(const std::string& name)
{
    return name.find_first_of("?*") != std::string::npos || Trim(name).empty();
}

// Longest response or transfer file the editor reads; anything larger is refused, not loaded.
constexpr std::uintmax_t kMaxFileBytes = 32u << 20;

// The whole file, or an error naming it.
std::string ReadWholeFile(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size > kMaxFileBytes)
        throw std::runtime_error("File too large: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open file " + path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("Cannot read file " + path);
    return content;
}

// Text lines as a text file reader sees them: CR LF, CR or LF end a line; an empty file is one
// empty line and a final line end adds none.
std::vector<std::string> SplitTextLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

// Writes under a temporary name and moves the file into place.
void WriteFileInPlace(const std::string& path, const std::string& content)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("Cannot create file " + path);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out)
            throw std::runtime_error("Cannot write file " + path);
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        throw std::runtime_error("Cannot write file " + path);
    }
}

// Restores the document's line numbers however the operation ends.
class LineNumbersOff
{
public:
    explicit LineNumbersOff(D3Document& document) : document_(document), wasOn_(document.ShowLineNumbers())
    {
        if (wasOn_)
            document_.SetShowLineNumbers(false);
    }
    ~LineNumbersOff()
    {
        if (wasOn_)
            document_.SetShowLineNumbers(true);
    }
    LineNumbersOff(const LineNumbersOff&) = delete;
    LineNumbersOff& operator=(const LineNumbersOff&) = delete;

private:
    D3Document& document_;
    bool wasOn_;
};

} // namespace

D3CommandClient::D3CommandClient(D3Document& document, ClientEnvironment& environment)
    : document_(document), environment_(environment)
{}

void D3CommandClient::setD3CommandPath(const std::string& path)
{
    // An empty path stays empty so that it reads as "not set" and never as the root.
    commandPath_ = path;
    if (!commandPath_.empty() && commandPath_.back() != '/')
        commandPath_ += '/';
}

std::string D3CommandClient::ControllingConnector() const
{
    std::string path = commandPath_;
    if (path.find_first_of("\\/:") == std::string::npos)
        return {};
    if (path.find_last_of("\\/:") == path.size() - 1)
        path.pop_back();
    const size_t last = path.find_last_of("\\/:");
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string D3CommandClient::MakeRequestName()
{
    return ::MakeRequestName(environment_);
}

void D3CommandClient::RequireCommandPath() const
{
    if (commandPath_.empty() || fs::path(commandPath_).lexically_normal() == fs::path("/"))
        throw D3CommandError(D3Messages::kPathNotSet);
    std::error_code error;
    if (!fs::is_directory(commandPath_, error) || access(commandPath_.c_str(), R_OK | W_OK | X_OK) != 0)
        throw D3CommandError(D3Messages::kPathMissing);
}

std::string D3CommandClient::SendExecute(const std::string& verb, const std::string& arg1,
                                         const std::string& arg2, int timeOut)
{
    const int TimeOut = std::clamp(timeOut, 5000, 120000);
    RequireCommandPath();
    for (const std::string* field : {&std::as_const(SenderName), &std::as_const(Logic), &verb, &arg1, &arg2})
        if (!IsPacketSafe(*field))
            throw D3CommandError(D3Messages::kUnsendable + verb + " " + StripChars(arg1, "\x03\x9F\x9B\r\n"));

    const std::string name = MakeRequestName();
    const std::string base = commandPath_ + name;
    try {
        {
            std::ofstream out(base + ".tmp", std::ios::binary | std::ios::trunc);
            if (!out)
                throw std::runtime_error("Cannot create file " + base + ".tmp");
            const std::string packet = BuildCommandPacket(SenderName, Logic, verb, arg1, arg2);
            out.write(packet.data(), static_cast<std::streamsize>(packet.size()));
            out.flush();
            if (!out)
                throw std::runtime_error("Cannot write file " + base + ".tmp");
        }
        std::error_code error;
        fs::rename(base + ".tmp", base + ".cmd", error);
        if (error)
            throw std::runtime_error(D3Messages::kCommitFailed);
    } catch (const std::exception& e) {
        throw D3CommandError(std::string(D3Messages::kWriteError) + e.what());
    }

    environment_.Sleep(500);
    int remaining = TimeOut - 500;
    const std::string separator = verb == "copy" ? "" : "\r\n";
    const std::string responsePath = base + ".resp";
    std::error_code error;
    while (!fs::exists(responsePath, error)) {
        // Without its directory no response can come: say so now rather than at the time-out.
        if (!fs::is_directory(commandPath_, error))
            throw D3CommandError(D3Messages::kPathMissing);
        environment_.Sleep(200);
        remaining -= 200;
        if (remaining < 1 && onTimeout)
            onTimeout(TimeOut, remaining);
        if (remaining < 1) {
            // A request nobody took must not be relayed later: a late save could overwrite the item.
            fs::remove(base + ".cmd", error);
            throw D3CommandError(D3Messages::kTimedOut);
        }
    }

    std::string reply;
    try {
        std::string content;
        try {
            content = ReadWholeFile(responsePath);
        } catch (...) {
            fs::remove(responsePath, error); // an unreadable response must not linger either
            throw;
        }
        for (const std::string& line : SplitTextLines(content))
            reply += line + separator;
        if (!fs::remove(responsePath, error))
            throw std::runtime_error(D3Messages::kFinaliseFailed);
    } catch (const std::exception& e) {
        throw D3CommandError(std::string(D3Messages::kReadError) + e.what());
    }
    return reply;
}

bool D3CommandClient::LoadD3Item(Td3Filename address)
{
    if (IsPatternOrBlank(address.FileName)) {
        address = LookupSourceFromMD(address);
        if (address.FileName.empty())
            throw D3CommandError(D3Messages::kNoReference + address.ItemName + "\"");
    }
    if (IsPatternOrBlank(address.ItemName)) {
        address = QueryItemList(address);
        if (address.ItemName.empty())
            return false;
    }
    RequireCommandPath();
    const std::string transfer = MakeRequestName();
    const std::string transferPath = commandPath_ + transfer;
    // Until the item is in, the document keeps its origin: a failed load changes nothing of it.
    std::string reply = SendExecute("copy", D3ItemAddress(address) + " (o", "(BrackleEditordata " + transfer,
                                    D3Timeouts::kLoad);
    if (Contains(reply, "[401]"))
        throw D3CommandError(reply);
    reply = ReplaceAll(reply, transfer, "Working File");

    // The transfer file is read whole before anything of the document changes.
    try {
        document_.LoadText(ReadWholeFile(transferPath));
    } catch (const std::exception&) {
        std::error_code error;
        fs::remove(transferPath, error);
        throw D3CommandError(reply.empty() ? D3Messages::kTransferUnreadable + transfer : reply);
    }
    workingFile_ = transferPath;
    document_.SetSaved(true);
    document_.SetLocalFileName("");
    CurrentItem = address;
    return true;
}

void D3CommandClient::WriteTransferFile(const std::string& path, const char* lineEnd) const
{
    std::string content;
    for (const std::string& line : document_.Lines()) {
        content.append(line.c_str()); // a line ends at its first character 0
        content += lineEnd;
    }
    WriteFileInPlace(path, content);
}

bool D3CommandClient::SaveD3Item(const Td3Filename& address)
{
    RequireCommandPath();
    std::string transfer;
    if (workingFile_.empty()) {
        transfer = MakeRequestName();
        workingFile_ = commandPath_ + transfer;
    } else {
        transfer = fs::path(workingFile_).filename().string();
    }
    try {
        LineNumbersOff numbersOff(document_);
        WriteTransferFile(workingFile_, "\n");
    } catch (const std::exception& e) {
        throw D3CommandError(D3Messages::kWorkingFile + std::string(e.what()));
    }

    const std::string reply = SendExecute("copy", "BrackleEditordata " + transfer + " (o",
                                          "(" + D3ItemAddress(address), D3Timeouts::kSave);
    document_.SetSaved(true);
    if (!Contains(Lower(reply), "1 item(s) copied")) {
        document_.SetSaved(false);
        throw D3CommandError(reply);
    }
    return true;
}

bool D3CommandClient::CompileItem(bool flash, const Td3Filename& address)
{
    const std::string reply =
        SendExecute("compile", D3ItemAddress(address) + (flash ? " (o" : ""), "", D3Timeouts::kCompile);
    if (!Contains(Lower(reply), "successful"))
        throw D3CommandError(reply);
    return true;
}

bool D3CommandClient::CatalogItem(const Td3Filename& address, bool decatalog)
{
    const std::string reply =
        SendExecute(decatalog ? "decatalog" : "catalog", D3ItemAddress(address), "", D3Timeouts::kCatalog);
    if (!Contains(Lower(reply), "cataloged"))
        throw D3CommandError(reply);
    return true;
}

bool D3CommandClient::DeleteItem(const Td3Filename& address)
{
    if (address.FileName.empty() || address.ItemName.empty())
        return false;
    const std::string reply = SendExecute("delete", D3ItemAddress(address), "", D3Timeouts::kDelete);
    if (!Contains(Lower(reply), "deleted"))
        throw D3CommandError(reply);
    return true;
}

bool D3CommandClient::CheckSyntax()
{
    const std::string transfer = MakeRequestName();
    RequireCommandPath();
    const std::string path = commandPath_ + transfer;
    {
        LineNumbersOff numbersOff(document_);
        try {
            WriteTransferFile(path, "\r\n");
        } catch (const std::exception& e) {
            throw D3CommandError(D3Messages::kWorkingFile + std::string(e.what()));
        }
    }
    std::error_code error;
    try {
        SendExecute("copy", "brackleeditordata " + transfer + " (o", "(temp " + transfer,
                    D3Timeouts::kSyntaxCopy);
    } catch (...) {
        fs::remove(path, error);
        throw;
    }
    fs::remove(path, error);

    std::string reply;
    try {
        reply = SendExecute("compile", "temp " + transfer, "", D3Timeouts::kSyntaxCompile);
    } catch (...) {
        try {
            DeleteItem({"", "temp", transfer});
        } catch (const std::exception&) {
        }
        throw;
    }
    try {
        DeleteItem({"", "temp", transfer});
    } catch (const std::exception&) {
    }
    if (!Contains(Lower(reply), "successful"))
        throw D3CommandError(reply);
    return true;
}

std::string D3CommandClient::MdArgument(const Td3Filename& address) const
{
    if (address.Account.empty())
        return "md " + address.ItemName;
    return address.Account + ",md, " + address.ItemName;
}

std::string D3CommandClient::ReadMDEntry(const Td3Filename& address)
{
    if (commandPath_.empty())
        throw D3CommandError(D3Messages::kPathNotSet);
    return SendExecute("ct", MdArgument(address), "", D3Timeouts::kReadMD);
}

bool D3CommandClient::SourceFromMDEntry(Td3Filename& address)
{
    const std::string reply = ReadMDEntry(address);
    // Only the line that holds attribute 004 counts; the rest of the listing is not looked at.
    size_t start = std::string::npos;
    for (size_t at = reply.find("004 "); at != std::string::npos; at = reply.find("004 ", at + 1)) {
        if (at == 0 || reply[at - 1] == '\n' || reply[at - 1] == '\r') {
            start = at + 4;
            break;
        }
    }
    if (start == std::string::npos)
        return false;
    const size_t end = reply.find_first_of("\r\n", start);
    const std::string text = Trim(std::string_view(reply).substr(start, end - start)) + "\r";

    std::string prefix;
    if (Contains(text, " ")) {
        address.ItemName = TextBetween(text, " ", "\r");
        prefix = TextBefore(text, " ");
    }
    if (!Contains(prefix, ",")) {
        address.FileName = prefix;
        return true;
    }
    address.Account = TextBefore(prefix, ",");
    address.FileName = StripChars(TextAfter(prefix, ","), ",");
    return true;
}

Td3Filename D3CommandClient::LookupSourceFromMD(const Td3Filename& address)
{
    Td3Filename result{address.Account, "", address.ItemName};
    if (IsPatternOrBlank(address.ItemName))
        return result;
    const std::string reply = SendExecute("ct ", MdArgument(address), "", D3Timeouts::kLookupMD);
    if (!Contains(reply, "\n004 "))
        return result;
    const std::string line = TextBetween(reply, "\n004 ", "\r\n");
    if (!GetField(line, ',', 3).empty()) {
        result.Account = Trim(GetField(line, ',', 1));
        result.FileName = Trim(GetField(line, ',', 2));
        result.ItemName = Trim(GetField(line, ',', 3));
    } else {
        result.FileName = Trim(GetField(line, ' ', 1));
        result.ItemName = TextAfter(line, " ");
    }
    return result;
}

Td3Filename D3CommandClient::QueryItemList(const Td3Filename& address)
{
    const std::string pattern = StripChars(address.ItemName, "?*");
    // With an account the file is named "ACCOUNT,FILE," so the list comes from that account.
    const std::string file =
        address.Account.empty() ? address.FileName : address.Account + "," + address.FileName + ",";
    const std::string reply =
        SendExecute("list ", file + " with a0 = \"[" + pattern + "]\" (nshb", "", D3Timeouts::kItemList);
    Td3Filename result{address.Account, address.FileName, ""};
    if (onChooseItem)
        result.ItemName = onChooseItem(reply);
    return result;
}

void D3CommandClient::ClearDocument()
{
    CurrentItem = {};
    std::error_code error;
    if (!workingFile_.empty())
        fs::remove(workingFile_, error);
    workingFile_.clear();
    document_.SetLocalFileName("");
}
