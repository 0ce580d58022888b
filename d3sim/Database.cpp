/*
 * Holds accounts as maps of files, and files as maps of item names to lines, all behind one mutex
 * that each public method takes. Methods that write call CreateAccountLocked, which expects the
 * lock held, to make the account and its working, syntax-check and md files on first use.
 * LoadSeedDirectory fills the store from a directory tree laid out as account, then file, then
 * item.
 */
#include "d3sim/Database.h"

#include "common/OmbryStringManip.h"
#include "protocol/RelayProtocol.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace d3sim {

namespace {

ItemLines ReadItemFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read seed item " + path.string());
    ItemLines lines;
    std::string line;
    // A final newline adds no empty line, and a last line without one is still read.
    while (std::getline(in, line)) {
        // Trailing carriage returns are removed, so seed files with CRLF endings give the same
        // lines.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// Orders names by LessWithoutCase for the containers that use it.
bool Database::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return LessWithoutCase(a, b);
}

void Database::LoadSeedDirectory(const std::string& directory)
{
    std::error_code error;
    if (!fs::is_directory(directory, error))
        throw std::runtime_error("seed directory not found: " + directory);
    // Entries that are not directories are skipped at the account and file levels; only regular
    // files become items. Each name is unescaped from its file-system form.
    for (const auto& accountEntry : fs::directory_iterator(directory)) {
        if (!accountEntry.is_directory())
            continue;
        const std::string account = UnescapeFileName(accountEntry.path().filename().string());
        CreateAccount(account);
        for (const auto& fileEntry : fs::directory_iterator(accountEntry.path())) {
            if (!fileEntry.is_directory())
                continue;
            const std::string file = UnescapeFileName(fileEntry.path().filename().string());
            CreateFile(account, file);
            for (const auto& itemEntry : fs::directory_iterator(fileEntry.path()))
                if (itemEntry.is_regular_file())
                    PutItem(account, file, UnescapeFileName(itemEntry.path().filename().string()),
                            ReadItemFile(itemEntry.path()));
        }
    }
}

// Caller holds mutex_. operator[] adds only missing entries, so calling this again leaves existing
// files and items untouched.
void Database::CreateAccountLocked(const std::string& account)
{
    Account& files = accounts_[account];
    files[relay::kWorkingFile];
    files[relay::kSyntaxCheckFile];
    files["md"];
}

void Database::CreateAccount(const std::string& account)
{
    std::lock_guard lock(mutex_);
    CreateAccountLocked(account);
}

void Database::CreateFile(const std::string& account, const std::string& file)
{
    std::lock_guard lock(mutex_);
    CreateAccountLocked(account);
    // Adds the file empty if missing; an existing file keeps its items.
    accounts_[account][file];
}

bool Database::HasAccount(const std::string& account) const
{
    std::lock_guard lock(mutex_);
    return accounts_.count(account) != 0;
}

bool Database::HasFile(const std::string& account, const std::string& file) const
{
    std::lock_guard lock(mutex_);
    auto found = accounts_.find(account);
    return found != accounts_.end() && found->second.count(file) != 0;
}

std::string Database::DefaultAccount() const
{
    std::lock_guard lock(mutex_);
    // The first account in the map's order, or "DM" when the store is empty.
    return accounts_.empty() ? "DM" : accounts_.begin()->first;
}

void Database::PutItem(const std::string& account, const std::string& file, const std::string& item,
                       ItemLines lines)
{
    std::lock_guard lock(mutex_);
    // The account and file are created on demand, so a put never fails for want of either.
    CreateAccountLocked(account);
    File& items = accounts_[account][file];
    // Keep the name as first written so a listing shows it as the user gave it.
    auto found = items.find(item);
    if (found != items.end())
        found->second = std::move(lines);
    else
        items.emplace(item, std::move(lines));
}

std::optional<ItemLines> Database::GetItem(const std::string& account, const std::string& file,
                                           const std::string& item) const
{
    std::lock_guard lock(mutex_);
    auto foundAccount = accounts_.find(account);
    if (foundAccount == accounts_.end())
        return std::nullopt;
    auto foundFile = foundAccount->second.find(file);
    if (foundFile == foundAccount->second.end())
        return std::nullopt;
    auto foundItem = foundFile->second.find(item);
    if (foundItem == foundFile->second.end())
        return std::nullopt;
    // The lines are returned by value, so the caller holds its own copy after the lock is
    // released.
    return foundItem->second;
}

bool Database::DeleteItem(const std::string& account, const std::string& file, const std::string& item)
{
    std::lock_guard lock(mutex_);
    auto foundAccount = accounts_.find(account);
    if (foundAccount == accounts_.end())
        return false;
    auto foundFile = foundAccount->second.find(file);
    // Returns false when the account, the file or the item is missing.
    return foundFile != foundAccount->second.end() && foundFile->second.erase(item) != 0;
}

std::vector<std::string> Database::ItemNames(const std::string& account, const std::string& file) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    auto foundAccount = accounts_.find(account);
    if (foundAccount == accounts_.end())
        return names;
    auto foundFile = foundAccount->second.find(file);
    if (foundFile == foundAccount->second.end())
        return names;
    // Names come in the map's order. The result is empty for a missing account or file.
    for (const auto& [name, lines] : foundFile->second)
        names.push_back(name);
    return names;
}

} // namespace d3sim
