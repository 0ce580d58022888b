// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

// Owns one directory for its lifetime and cannot be copied, since the destructor deletes the whole
// tree.
class TempDir
{
public:
    TempDir()
    {
        std::random_device seed;
        // A random number in the name keeps separate runs in separate directories.
        path_ = std::filesystem::temp_directory_path() / ("scrivel-editor-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        // The error_code overload keeps the destructor from throwing, and a failed removal is
        // ignored.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

    static void Write(const std::string& file, const std::string& bytes)
    {
        // The temporary stream is flushed and closed at the end of the statement.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        // Reads the file whole in binary mode; a missing file gives an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};
