#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

// Opens a regular file for reading and gives its size; -1 for anything else (a folder, a named
// pipe, a device), which is refused without waiting on it, and for a file that does not open.
int ofOpenRegularFile(const std::filesystem::path& path, off_t& size);

// The whole of a regular file; nothing when it is not one or cannot be read.
std::optional<std::string> ofReadRegularFile(const std::filesystem::path& path);
