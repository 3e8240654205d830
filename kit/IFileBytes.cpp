/*
 * Reads a whole file, up to a byte limit, into memory. It also writes a byte vector to a path
 * through a temporary file in the same directory. The write either moves the temporary file over
 * the target or links it to the target only when that name is free, so a write that fails partway
 * does not leave a partial target file.
 */
#include "kit/IFileBytes.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, size_t maxBytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  bool failed = false;
  // Reads in 64 KiB chunks. A file longer than maxBytes is cut to maxBytes without any error.
  while (bytes.size() < maxBytes) {
    size_t wanted = std::min(sizeof buffer, maxBytes - bytes.size());
    size_t got = std::fread(buffer, 1, wanted, file);
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (got < wanted) {
      // A short read is either end of file or an error. Only an error returns nullopt, which drops
      // the bytes already read.
      failed = std::ferror(file) != 0;
      break;
    }
  }
  std::fclose(file);
  if (failed) return std::nullopt;
  return bytes;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool replace) {
  // The process id in the temporary name keeps two processes writing the same path from sharing
  // one temporary file.
  std::string temporary = path + ".tmp" + std::to_string(::getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Flush and close are checked as well, because buffered data can fail to reach the file at
  // either step; the && keeps any earlier failure.
  written = std::fflush(file) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (written) {
    // link() refuses an existing name, which keeps a file another process put there meanwhile.
    written = replace ? std::rename(temporary.c_str(), path.c_str()) == 0
                      : ::link(temporary.c_str(), path.c_str()) == 0;
  }
  // After a link the temporary file is a second name for the same file, so it is removed. After a
  // successful rename it no longer exists.
  if (!written || !replace) std::remove(temporary.c_str());
  return written;
}
