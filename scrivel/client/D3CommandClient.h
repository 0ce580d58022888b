// The editor's D3 operations: each is one or more Command packets written into the command
// directory, answered by the response file that the connection program writes back.
#pragma once

#include "scrivel/client/ClientEnvironment.h"
#include "scrivel/client/D3Document.h"
#include "scrivel/client/D3Filename.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A failed D3 operation; the message is what the user is shown (a fixed text or the server's reply),
// in UTF-8 like every message of the program: the server's Windows-1252 text is converted.
class D3CommandError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace D3Messages {
inline constexpr char kPathNotSet[] = "d3 Command Path not set.";
inline constexpr char kPathMissing[] = "d3 Command Path does not exist or User does not have permission.";
inline constexpr char kWriteError[] = "Command Write Error :";
inline constexpr char kCommitFailed[] = "Command commit failed.";
inline constexpr char kTimedOut[] = "Response timed out.";
// Added when the request had already been passed on: the server may yet carry it out.
inline constexpr char kMayStillBeDone[] = "\r\nThe server may still have done the request.";
inline constexpr char kReadError[] = "Command Read Error :";
inline constexpr char kFinaliseFailed[] = "Command Response Finalise failed.";
inline constexpr char kNoReference[] = "No Reference to Item \r\n \""; // + item + "\""
inline constexpr char kWorkingFile[] = "Working file : ";
inline constexpr char kUnsendable[] = "A command cannot carry the characters 0x03, 0x9F, 0x9B, CR or LF: ";
inline constexpr char kTransferUnreadable[] = "The item's transfer file could not be read: ";
inline constexpr char kTooManyLines[] = "The item has more lines than the editor can hold.";
inline constexpr char kLineTooLong[] = "The item has a line longer than the editor can hold.";
inline constexpr char kNulInLine[] =
    " holds a NUL character, which the server cannot keep."; // after "Line N"
} // namespace D3Messages

// Most lines an item loaded into the editor may have, and the longest line (the editor lays out a
// line again at each key typed into it, which beyond this length takes longer than a key may).
inline constexpr std::size_t kMaxItemLines = 1'000'000;
inline constexpr std::size_t kMaxItemLineLength = 10'000;

// Time-outs of the verbs, in ms.
namespace D3Timeouts {
inline constexpr int kLoad = 20000;
inline constexpr int kSave = 20000;
inline constexpr int kCompile = 30000;
inline constexpr int kCatalog = 20000;
inline constexpr int kDelete = 10000;
inline constexpr int kSyntaxCopy = 20000;
inline constexpr int kSyntaxCompile = 20000;
inline constexpr int kReadMD = 20000;
inline constexpr int kLookupMD = 10000;
inline constexpr int kItemList = 40000;
} // namespace D3Timeouts

// Asked when a response is overdue: TimeOut is the request's time-out in ms; NewTimeout, -1 on
// entry, is set to the ms to keep waiting (below 1 gives up).
using TSendExecuteTimeout = std::function<void(int TimeOut, int& NewTimeout)>;
// Shows the server's item list (the reply to "list ") and returns the chosen item; empty when cancelled.
using TChooseItem = std::function<std::string(const std::string& reply)>;

class D3CommandClient
{
public:
    explicit D3CommandClient(D3Document& document,
                             ClientEnvironment& environment = SystemEnvironment::Instance());
    // Removes late answers to requests given up on that have turned up meanwhile.
    ~D3CommandClient();
    D3CommandClient(const D3CommandClient&) = delete;
    D3CommandClient& operator=(const D3CommandClient&) = delete;

    // The command directory, stored with a trailing "/" (empty stays empty).
    const std::string& d3CommandPath() const { return commandPath_; }
    void setD3CommandPath(const std::string& path);
    // Full path of the current document's transfer file; empty while the text is not from D3.
    const std::string& WorkingFile() const { return workingFile_; }
    // The connection's name: the last component of the command directory.
    std::string ControllingConnector() const;

    std::string d3DataPath;       // kept, not used here
    std::string d3AccountDefault; // offered by the main window's dialogs
    std::string Logic;            // field 3 of every packet
    std::string SenderName = "PickBasicRichEdit1";
    TSendExecuteTimeout onTimeout;
    TChooseItem onChooseItem;
    Td3Filename CurrentItem;

    // Writes one request and waits for its response; returns the response's text (lines joined with
    // nothing between them for "copy", each followed by CR LF for other verbs).
    std::string SendExecute(const std::string& verb, const std::string& arg1, const std::string& arg2,
                            int timeOut);
    std::string MakeRequestName();

    // True when loaded, False when the user cancelled the item list.
    bool LoadD3Item(Td3Filename address);
    bool SaveD3Item(const Td3Filename& address);
    bool CompileItem(bool flash, const Td3Filename& address);
    bool CompileItem(bool flash) { return CompileItem(flash, CurrentItem); }
    bool CatalogItem(const Td3Filename& address, bool decatalog);
    // False (nothing sent) when the file or the item is empty.
    bool DeleteItem(const Td3Filename& address);
    bool CheckSyntax();
    std::string ReadMDEntry(const Td3Filename& address);
    // Rewrites the address from attribute 004 of the item's master-dictionary entry; False when
    // there is none.
    bool SourceFromMDEntry(Td3Filename& address);
    Td3Filename LookupSourceFromMD(const Td3Filename& address);
    // The address with the item chosen from the server's list (empty item when cancelled).
    Td3Filename QueryItemList(const Td3Filename& address);
    // Forgets the D3 item and its transfer file; the text stays.
    void ClearDocument();

private:
    class RequestFiles;

    std::string MdArgument(const Td3Filename& address) const;
    // The three parts of SendExecute: the packet goes in as base + ".tmp", then moved to ".cmd";
    // the wait for the response (false when it timed out); the response read and removed.
    void WriteRequest(const std::string& base, const std::string& packet);
    bool AwaitResponse(const RequestFiles& request, int TimeOut);
    std::string ReadResponse(RequestFiles& request, std::string_view separator);
    // Files of requests given up on are removed when they turn up late.
    void Abandon(const std::string& path);
    void RemoveLateFiles();
    void RequireCommandPath() const;
    void WriteTransferFile(const std::string& path, const char* lineEnd) const;

    D3Document& document_;
    ClientEnvironment& environment_;
    std::string commandPath_;
    std::string workingFile_;
    std::vector<std::string> abandoned_;
};
