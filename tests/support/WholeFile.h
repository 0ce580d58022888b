// A test's whole-file access: what a file holds (empty when it cannot be read), and a file made to
// hold exactly some bytes.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWhole(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
