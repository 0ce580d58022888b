#include "d3sim/CommandDirService.h"

#include "common/SafeFile.h"
#include "common/TextLines.h"
#include "d3sim/Text.h"
#include "protocol/ReplyFiles.h"

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace d3sim {

std::string AnswerReply(const std::string& commandDirectory, std::string_view frame)
{
    const std::optional<relay::Reply> reply = relay::ParseReply(frame);
    if (!reply)
        return {};
    switch (relay::WriteReplyFiles(commandDirectory, *reply)) {
    case relay::ReplyOutcome::ResponseWritten:
    case relay::ReplyOutcome::TransferNameRefused:
        return reply->requestName;
    case relay::ReplyOutcome::Ignored:
    case relay::ReplyOutcome::TransferFileFailed:
        break;
    }
    return {};
}

CommandDirService::CommandDirService(Database& database, std::string directory, std::string account)
    : program_(database, std::move(account)), directory_(std::move(directory))
{
    if (!directory_.empty() && directory_.back() != '/')
        directory_ += '/';
}

int CommandDirService::ScanOnce()
{
    int handled = 0;
    for (const std::string& name : relay::WaitingCommandFiles(directory_))
        if (HandleCommandFile(name))
            ++handled;
    return handled;
}

bool CommandDirService::HandleCommandFile(const std::string& fileName)
{
    const std::string path = directory_ + fileName;
    const std::string requestName = fileName.substr(0, fileName.size() - relay::kCommandExtension.size());
    std::error_code error;
    // The answer is addressed by the name; a name that could address another file gets none.
    if (!relay::IsPrintableFileName(requestName)) {
        fs::remove(path, error);
        return true;
    }
    std::string packet;
    try {
        packet = ReadRegularFile(path, {.maxBytes = kMaxCommandBytes});
    } catch (const SafeFileError&) {
        // A link, a pipe or an oversized file is no packet.
    }
    fs::remove(path, error);
    std::vector<std::string> fields = relay::SplitPacket(packet);
    try {
        if (fields.size() < 3) {
            // Answered once and removed: left in place it would be read again on every scan.
            relay::WriteResponseFile(directory_, requestName, {"[1] Not a command packet."});
            return true;
        }
        fields[2] = requestName;
        const std::optional<std::string> upload = relay::UploadItemOf(packet);
        std::string item;
        if (!upload) {
            AnswerReply(directory_, relay::BuildFramedReply(program_.Run(fields)));
        } else if (relay::IsTransferFileName(*upload) && ReadFile(directory_ + *upload, item)) {
            program_.StoreUpload(*upload, SplitLines(item));
            AnswerReply(directory_, relay::BuildFramedReply(program_.Run(fields)));
        } else {
            // Without the editor's text the copy would take whatever an earlier upload left in the
            // working file and write that over the item.
            relay::WriteResponseFile(directory_, fields[2], {std::string(relay::kTransferError)});
        }
    } catch (const std::exception&) {
        // A response that cannot be written is dropped; the editor's wait runs out.
    }
    return true;
}

} // namespace d3sim
