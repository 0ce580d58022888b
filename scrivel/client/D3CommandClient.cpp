#include "scrivel/client/D3CommandClient.h"

#include "common/Cp1252.h"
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

// The server's reply as a message: its text is Windows-1252, every message UTF-8.
D3CommandError ReplyError(std::string_view reply)
{
    return D3CommandError(cp1252::ToUtf8(reply));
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

void D3CommandClient::Abandon(const std::string& path)
{
    // Only the latest few are watched: an answer that has not come by then is not coming.
    if (abandoned_.size() >= 64)
        abandoned_.erase(abandoned_.begin());
    abandoned_.push_back(path);
}

// The files of a request written to the command directory. Until its answer has been read they are
// taken back however the request ends: a request nobody answered must not be relayed later (a late
// save could overwrite the item), and an answer that could not be read must not linger.
class D3CommandClient::RequestFiles
{
public:
    RequestFiles(D3CommandClient& client, std::string base) : client_(client), base_(std::move(base)) {}
    ~RequestFiles()
    {
        if (!settled_)
            Withdraw();
    }
    RequestFiles(const RequestFiles&) = delete;
    RequestFiles& operator=(const RequestFiles&) = delete;

    std::string Command() const { return base_ + std::string(relay::kCommandExtension); }
    std::string Response() const { return base_ + std::string(relay::kResponseExtension); }

    // The answer was read: the files are the reader's to remove.
    void Settle() { settled_ = true; }
    // Removes what is left of the request; true when its ".cmd" had gone already (passed on).
    bool Withdraw()
    {
        settled_ = true;
        std::error_code error;
        const bool passedOn = !fs::remove(Command(), error);
        // One passed on may still be answered: an answer there now goes at once, a later one when
        // it turns up.
        if (!fs::remove(Response(), error))
            client_.Abandon(Response());
        return passedOn;
    }

private:
    D3CommandClient& client_;
    std::string base_;
    bool settled_ = false;
};

std::string D3CommandClient::SendExecute(const std::string& verb, const std::string& arg1,
                                         const std::string& arg2, int timeOut)
{
    const int TimeOut = std::clamp(timeOut, 5000, 120000);
    RequireCommandPath();
    for (const std::string* field : {&std::as_const(SenderName), &std::as_const(Logic), &verb, &arg1, &arg2})
        if (!relay::IsPacketSafe(*field))
            throw D3CommandError(D3Messages::kUnsendable +
                                 cp1252::ToUtf8(verb + " " + StripChars(arg1, relay::kPacketUnsafeBytes)));
    RemoveLateFiles();

    const std::string base = commandPath_ + MakeRequestName();
    WriteRequest(base, relay::BuildCommandPacket(SenderName, Logic, verb, arg1, arg2));
    RequestFiles request(*this, base);
    if (!AwaitResponse(request, TimeOut))
        throw D3CommandError(request.Withdraw()
                                 ? std::string(D3Messages::kTimedOut) + D3Messages::kMayStillBeDone
                                 : D3Messages::kTimedOut);
    return ReadResponse(request, verb == "copy" ? "" : "\r\n");
}

void D3CommandClient::WriteRequest(const std::string& base, const std::string& packet)
{
    const std::string temporary = base + ".tmp";
    try {
        // Created anew, never through a link someone left under the name; removed if it fails.
        CreateFileExclusively(temporary, packet);
        std::error_code error;
        fs::rename(temporary, base + std::string(relay::kCommandExtension), error);
        if (error) {
            fs::remove(temporary, error);
            throw std::runtime_error(D3Messages::kCommitFailed);
        }
    } catch (const std::exception& e) {
        throw D3CommandError(std::string(D3Messages::kWriteError) + e.what());
    }
}

bool D3CommandClient::AwaitResponse(const RequestFiles& request, int TimeOut)
{
    environment_.Sleep(500);
    int remaining = TimeOut - 500;
    while (!Present(request.Response())) {
        // Without its directory no response can come: say so now rather than at the time-out.
        std::error_code error;
        if (!fs::is_directory(commandPath_, error))
            throw D3CommandError(D3Messages::kPathMissing);
        environment_.Sleep(200);
        RemoveLateFiles();
        remaining -= 200;
        if (remaining < 1 && onTimeout)
            onTimeout(TimeOut, remaining);
        if (remaining < 1)
            return false;
    }
    return true;
}

// A file reader's lines, each followed by separator; taken as views, so a response of nothing but
// line breaks costs no string per line.
std::string D3CommandClient::ReadResponse(RequestFiles& request, std::string_view separator)
{
    try {
        const std::string content = ReadRegularFile(request.Response(), {.maxBytes = kMaxFileBytes});
        request.Settle();
        std::string reply;
        reply.reserve(separator.empty() ? content.size() : 2 * content.size() + separator.size());
        ForEachLine(content, LineRule::TextReader, [&reply, separator](std::string_view line) {
            reply += line;
            reply += separator;
        });
        std::error_code error;
        if (!fs::remove(request.Response(), error))
            throw std::runtime_error(D3Messages::kFinaliseFailed);
        return reply;
    } catch (const std::exception& e) {
        throw D3CommandError(std::string(D3Messages::kReadError) + e.what());
    }
}

bool D3CommandClient::LoadD3Item(Td3Filename address)
{
    if (IsPatternOrBlank(address.FileName)) {
        address = LookupSourceFromMD(address);
        if (address.FileName.empty())
            throw D3CommandError(D3Messages::kNoReference + cp1252::ToUtf8(address.ItemName) + "\"");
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
        throw ReplyError(reply);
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
        throw D3CommandError(reply.empty() ? cause : cp1252::ToUtf8(reply) + "\r\n" + cause);
    }
    try {
        document_.LoadText(content);
    } catch (const std::exception&) {
        fs::remove(transferPath, error);
        throw D3CommandError(reply.empty() ? D3Messages::kTransferUnreadable + transfer
                                           : cp1252::ToUtf8(reply));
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
        throw ReplyError(reply);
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
        throw ReplyError(reply);
    return true;
}

bool D3CommandClient::CatalogItem(const Td3Filename& address, bool decatalog)
{
    const std::string reply =
        SendExecute(decatalog ? "decatalog" : "catalog", D3ItemAddress(address), "", D3Timeouts::kCatalog);
    if (!Contains(Lower(reply), "cataloged"))
        throw ReplyError(reply);
    return true;
}

bool D3CommandClient::DeleteItem(const Td3Filename& address)
{
    if (address.FileName.empty() || address.ItemName.empty())
        return false;
    const std::string reply = SendExecute("delete", D3ItemAddress(address), "", D3Timeouts::kDelete);
    if (!Contains(Lower(reply), "deleted"))
        throw ReplyError(reply);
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
        throw ReplyError(reply);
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
