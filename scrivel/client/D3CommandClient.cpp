#include "scrivel/client/D3CommandClient.h"

#include "common/OmbryStringManip.h"
#include "common/SafeFile.h"
#include "common/TextLines.h"
#include "protocol/CommandPacket.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

bool IsPatternOrBlank(const std::string& name)
{
    return name.find_first_of("?*") != std::string::npos || Trim(name).empty();
}

// Longest response or transfer file the editor reads; anything larger is refused, not loaded.
constexpr std::size_t kMaxFileBytes = 32u << 20;

// True when anything, even a dangling link, has this name.
bool Present(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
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

D3CommandClient::~D3CommandClient()
{
    RemoveLateFiles();
}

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

void D3CommandClient::RemoveLateFiles()
{
    std::error_code error;
    std::erase_if(abandoned_,
                  [&error](const std::string& path) { return Present(path) && fs::remove(path, error); });
}

bool D3CommandClient::Withdraw(const std::string& base)
{
    // A request nobody answered must not be relayed later: a late save could overwrite the item.
    std::error_code error;
    const bool taken = !fs::remove(base + std::string(relay::kCommandExtension), error);
    // One already relayed may still be answered; that answer is removed when it turns up.
    Abandon(base + std::string(relay::kResponseExtension));
    return taken;
}

void D3CommandClient::Abandon(const std::string& path)
{
    // Only the latest few are watched: an answer that has not come by then is not coming.
    if (abandoned_.size() >= 64)
        abandoned_.erase(abandoned_.begin());
    abandoned_.push_back(path);
}

std::string D3CommandClient::SendExecute(const std::string& verb, const std::string& arg1,
                                         const std::string& arg2, int timeOut)
{
    const int TimeOut = std::clamp(timeOut, 5000, 120000);
    RequireCommandPath();
    for (const std::string* field : {&std::as_const(SenderName), &std::as_const(Logic), &verb, &arg1, &arg2})
        if (!relay::IsPacketSafe(*field))
            throw D3CommandError(D3Messages::kUnsendable + verb + " " +
                                 StripChars(arg1, relay::kPacketUnsafeBytes));
    RemoveLateFiles();

    const std::string name = MakeRequestName();
    const std::string base = commandPath_ + name;
    try {
        // Created anew, never through a link someone left under the name; removed if it fails.
        CreateFileExclusively(base + ".tmp", relay::BuildCommandPacket(SenderName, Logic, verb, arg1, arg2));
        std::error_code error;
        fs::rename(base + ".tmp", base + std::string(relay::kCommandExtension), error);
        if (error) {
            fs::remove(base + ".tmp", error);
            throw std::runtime_error(D3Messages::kCommitFailed);
        }
    } catch (const std::exception& e) {
        throw D3CommandError(std::string(D3Messages::kWriteError) + e.what());
    }

    const std::string responsePath = base + std::string(relay::kResponseExtension);
    bool timedOut = false;
    try {
        environment_.Sleep(500);
        int remaining = TimeOut - 500;
        while (!Present(responsePath)) {
            // Without its directory no response can come: say so now rather than at the time-out.
            std::error_code error;
            if (!fs::is_directory(commandPath_, error))
                throw D3CommandError(D3Messages::kPathMissing);
            environment_.Sleep(200);
            RemoveLateFiles();
            remaining -= 200;
            if (remaining < 1 && onTimeout)
                onTimeout(TimeOut, remaining);
            if (remaining < 1) {
                timedOut = true;
                break;
            }
        }
    } catch (...) {
        Withdraw(base);
        throw;
    }
    if (timedOut)
        throw D3CommandError(Withdraw(base) ? std::string(D3Messages::kTimedOut) + D3Messages::kMayStillBeDone
                                            : D3Messages::kTimedOut);

    // A file reader's lines, joined with nothing between them for "copy" and each followed by CR LF
    // otherwise; taken as views, so a response of nothing but line breaks costs no string per line.
    const std::string separator = verb == "copy" ? "" : "\r\n";
    std::string reply;
    std::error_code error;
    try {
        std::string content;
        try {
            content = ReadRegularFile(responsePath, {.maxBytes = kMaxFileBytes});
        } catch (...) {
            fs::remove(responsePath, error); // an unreadable response must not linger either
            throw;
        }
        reply.reserve(separator.empty() ? content.size() : 2 * content.size() + separator.size());
        ForEachLine(content, LineRule::TextReader, [&reply, &separator](std::string_view line) {
            reply += line;
            reply += separator;
        });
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
    std::string reply;
    try {
        reply = SendExecute("copy", D3ItemAddress(address) + " (o",
                            "(" + std::string(relay::kWorkingFile) + " " + transfer, D3Timeouts::kLoad);
    } catch (const D3CommandError&) {
        Abandon(transferPath); // the item may still arrive
        throw;
    }
    if (Contains(reply, "[401]"))
        throw D3CommandError(reply);
    reply = ReplaceAll(reply, transfer, "Working File");

    // The transfer file is read whole, and its lines counted, before anything of the document changes.
    std::string content;
    std::string cause;
    try {
        content = ReadRegularFile(transferPath, {.maxBytes = kMaxFileBytes});
        // As the document counts them: a final line break ends the last line.
        const std::size_t lines =
            CountLines(content, LineRule::SplitAtLf) - (content.ends_with('\n') ? 1 : 0);
        if (lines > kMaxItemLines)
            cause = D3Messages::kTooManyLines;
        else if (FirstLineLongerThan(content, LineRule::SplitAtLf, kMaxItemLineLength) != std::string::npos)
            cause = D3Messages::kLineTooLong;
    } catch (const SafeFileError& e) {
        cause = e.what();
    }
    std::error_code error;
    if (!cause.empty()) {
        fs::remove(transferPath, error);
        throw D3CommandError(reply.empty() ? cause : reply + "\r\n" + cause);
    }
    try {
        document_.LoadText(content);
    } catch (const std::exception&) {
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
    const std::vector<std::string> lines = document_.Lines();
    std::string content;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        // The server would take the line only up to a NUL: refuse rather than drop the rest.
        if (lines[row].find('\0') != std::string::npos)
            throw std::runtime_error("Line " + std::to_string(row + 1) + D3Messages::kNulInLine);
        content += lines[row];
        content += lineEnd;
    }
    WriteFileSafely(path, content, {.sync = false});
}

bool D3CommandClient::SaveD3Item(const Td3Filename& address)
{
    RequireCommandPath();
    // The document keeps one transfer file. A text not yet bound to an item gets its own with the
    // first save that succeeds: a failed save leaves the document bound where it was.
    const bool bound = !workingFile_.empty();
    const std::string path = bound ? workingFile_ : commandPath_ + MakeRequestName();
    const std::string transfer = fs::path(path).filename().string();
    auto keepUnbound = [&] {
        std::error_code error;
        if (!bound)
            fs::remove(path, error);
    };
    std::string reply;
    try {
        try {
            LineNumbersOff numbersOff(document_);
            WriteTransferFile(path, "\n");
        } catch (const std::exception& e) {
            throw D3CommandError(D3Messages::kWorkingFile + std::string(e.what()));
        }
        reply = SendExecute("copy", std::string(relay::kWorkingFile) + " " + transfer + " (o",
                            "(" + D3ItemAddress(address), D3Timeouts::kSave);
    } catch (...) {
        keepUnbound();
        throw;
    }
    if (!Contains(Lower(reply), "1 item(s) copied")) {
        keepUnbound();
        document_.SetSaved(false);
        throw D3CommandError(reply);
    }
    workingFile_ = path;
    document_.SetSaved(true);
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
        SendExecute("copy", Lower(relay::kWorkingFile) + " " + transfer + " (o",
                    "(" + std::string(relay::kSyntaxCheckFile) + " " + transfer, D3Timeouts::kSyntaxCopy);
    } catch (...) {
        fs::remove(path, error);
        throw;
    }
    fs::remove(path, error);

    std::string reply;
    try {
        reply = SendExecute("compile", std::string(relay::kSyntaxCheckFile) + " " + transfer, "",
                            D3Timeouts::kSyntaxCompile);
    } catch (...) {
        try {
            DeleteItem({"", relay::kSyntaxCheckFile, transfer});
        } catch (const std::exception&) {
        }
        throw;
    }
    try {
        DeleteItem({"", relay::kSyntaxCheckFile, transfer});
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
    const std::string text = std::string(Trim(std::string_view(reply).substr(start, end - start))) + "\r";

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
