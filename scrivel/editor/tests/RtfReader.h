// Reads an RTF file back with the independent reader unrtf: the plain text and the HTML rendering.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

inline std::string RunCommand(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (!pipe)
        return output;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    return output;
}

// The text of the document as unrtf prints it, without its heading.
inline std::string UnrtfText(const std::string& file)
{
    const std::string output = RunCommand("unrtf --text '" + file + "' 2>/dev/null");
    const std::string rule = "-----------------\n";
    const std::size_t at = output.find(rule);
    return at == std::string::npos ? std::string() : output.substr(at + rule.size());
}

inline std::string UnrtfHtml(const std::string& file)
{
    return RunCommand("unrtf --html '" + file + "' 2>/dev/null");
}
