// The stand-in's accounts, files and items, held in memory. Names match without regard to case.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace d3sim {

using ItemLines = std::vector<std::string>; // one line an attribute

// Every account has the editor's working file (relay::kWorkingFile) and the syntax check's
// scratch file (relay::kSyntaxCheckFile).

class Database
{
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Seed directory layout: ACCOUNT/FILE/ITEM, each item a plain text file, one line an attribute.
    // Throws std::runtime_error when the directory cannot be read.
    void LoadSeedDirectory(const std::string& directory);

    void CreateAccount(const std::string& account);
    void CreateFile(const std::string& account, const std::string& file);
    bool HasAccount(const std::string& account) const;
    bool HasFile(const std::string& account, const std::string& file) const;
    // The first account in name order, "DM" when there is none.
    std::string DefaultAccount() const;

    // Writes the item, creating account and file when needed.
    void PutItem(const std::string& account, const std::string& file, const std::string& item,
                 ItemLines lines);
    std::optional<ItemLines> GetItem(const std::string& account, const std::string& file,
                                     const std::string& item) const;
    bool DeleteItem(const std::string& account, const std::string& file, const std::string& item);
    // Item names in name order; empty when the file does not exist.
    std::vector<std::string> ItemNames(const std::string& account, const std::string& file) const;

private:
    struct NoCaseLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using File = std::map<std::string, ItemLines, NoCaseLess>;
    using Account = std::map<std::string, File, NoCaseLess>;

    void CreateAccountLocked(const std::string& account);

    mutable std::mutex mutex_;
    std::map<std::string, Account, NoCaseLess> accounts_;
};

} // namespace d3sim
