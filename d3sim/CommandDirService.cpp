#include "CommandDirService.h"

#include "OmbryStringManip.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace d3sim {

std::vector<std::string> WaitingCommandFiles(const std::string& directory)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".cmd" && it->is_regular_file(error))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string UploadItemOf(const std::vector<std::string>& fields)
{
    if (fields.size() < 5 || Lower(fields[3]) != "copy" ||
        Lower(fields[4]).substr(0, 17) != "brackleeditordata")
        return {};
    return TextBetween(fields[4], " ", " (o");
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
    for (const std::string& name : WaitingCommandFiles(directory_))
        if (HandleCommandFile(name))
            ++handled;
    return handled;
}

bool CommandDirService::HandleCommandFile(const std::string& fileName)
{
    const std::string path = directory_ + fileName;
    std::string content;
    if (!ReadFile(path, content))
        return false;
    std::vector<std::string> fields = SplitPacket(content);
    if (fields.size() < 3)
        return false; // not a packet: it stays and is never sent
    fields[2] = fileName.substr(0, fileName.size() - 4);

    std::error_code error;
    fs::remove(path, error);
    try {
        const std::string upload = UploadItemOf(fields);
        std::string item;
        if (upload.empty()) {
            WriteServiceReply(directory_, BuildFramedReply(program_.Run(fields)));
        } else if (IsBareFileName(upload) && ReadFile(directory_ + upload, item)) {
            program_.StoreUpload(upload, SplitTextLines(item));
            WriteServiceReply(directory_, BuildFramedReply(program_.Run(fields)));
        } else {
            // Without the editor's text the copy would take whatever an earlier upload left in the
            // working file and write that over the item.
            WriteResponseFile(directory_, fields[2], {"[201] Error in Data Transfer."});
        }
    } catch (const std::exception&) {
        // A response that cannot be written is dropped; the editor's wait runs out.
    }
    return true;
}

} // namespace d3sim
