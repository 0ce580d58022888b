// Ways a stream can arrive, for tests whose outcome must not depend on how it was cut into blocks.
#pragma once

#include <string>
#include <vector>

// The stream in one block, in two at every place, and one byte a block.
inline std::vector<std::vector<std::string>> BlockSplits(const std::string& stream)
{
    std::vector<std::vector<std::string>> splits = {{stream}};
    for (size_t at = 1; at < stream.size(); ++at)
        splits.push_back({stream.substr(0, at), stream.substr(at)});
    splits.emplace_back();
    for (char byte : stream)
        splits.back().emplace_back(1, byte);
    return splits;
}
