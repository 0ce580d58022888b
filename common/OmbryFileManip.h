// Directory listing as text, in the form the connection program relays.
#pragma once

#include <string>

// Attribute bits of a directory entry.
enum FileAttribute : int
{
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeId = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

// Fields that ListDirectory writes for each entry, in bit order.
enum ListOption : int
{
    loShortName = 1,
    loName = 2,
    loWriteTime = 4,
    loCreationTime = 8,
    loAccessTime = 16,
    loSize = 32,
    loAttributes = 64,
};

// The entries that match mask (a directory path and a wildcard file mask, matched without regard
// to case), as "count" CR, then per entry the chosen fields each followed by LF, closed by CR.
// Entries come in name order; names holding bytes below 32 are skipped.
std::string ListDirectory(const std::string& mask, int attr, int options);
