// The binary tuning data file "Internal Data.dat": the tuning table, the pulse-width calibration
// and the first 256 bytes of the recording folder, 1232 bytes, little-endian.
#pragma once

#include "common/TuningData.h"

#include <array>
#include <cstddef>

constexpr size_t kTuningFileSize = 1232;
constexpr size_t kTuningFileFolderOffset = 976;
constexpr size_t kTuningFileFolderSize = 256;

using TuningFileBytes = std::array<unsigned char, kTuningFileSize>;

// `folder` is the 256-byte stored field (zero-padded, not necessarily terminated).
TuningFileBytes encodeTuningFile(const TuningData& tuning, const char* folder);

// False, touching nothing, when fewer than 1232 bytes are given. `folder` receives the 256-byte
// field and a terminating zero.
bool decodeTuningFile(const unsigned char* data, size_t size, TuningData& tuning,
                      char (&folder)[kTuningFileFolderSize + 1]);
