// Whole-file reads and writes for the kit's and the plug-in's small binary files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads at most maxBytes from the start of the file; nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, size_t maxBytes);

// Writes the bytes to a temporary file beside path and then puts it in place, so that a failed
// write never leaves a half file. With replace false an existing file is kept and the call fails.
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool replace);
