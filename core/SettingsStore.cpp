/*
 * Reads the settings text file and reads and writes the binary tuning file in the user folder. The
 * constructor builds both paths and creates the folder. readSettings caches the live-mode default.
 * readTuningData hands the stored folder to the recorder before it checks the table.
 * saveTuningData replaces the file by writing a temporary file and renaming it over the old one.
 */
#include "core/SettingsStore.h"

#include "core/Paths.h"
#include "core/SettingsTuningFile.h"
#include "recorder/WaveOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
// Reads up to `limit` bytes; false when the file cannot be opened.
bool readFile(const std::string& path, size_t limit, std::vector<unsigned char>& bytes, bool& missing) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Only ENOENT counts as missing; other open errors, such as a permission error, return false
  // with `missing` false.
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return false;
  bytes.resize(limit);
  size_t filled = 0;
  // Short reads continue, and EOF or an error stops the loop while keeping the bytes read so far.
  while (filled < limit) {
    const ssize_t got = ::read(fd, bytes.data() + filled, limit - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += size_t(got);
  }
  ::close(fd);
  // The vector shrinks to the bytes actually read, so a short file gives fewer bytes and the
  // decoders reject it.
  bytes.resize(filled);
  return true;
}

bool writeAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, at, size);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure so the loop cannot spin forever.
    if (written <= 0) return false;
    at += written;
    size -= size_t(written);
  }
  return true;
}
} // namespace

SettingsStore::SettingsStore()
    : settingsPath_(userFilePath("OstrelSettings.txt")), tuningDataPath_(userFilePath("Internal Data.dat")) {
  // The result is ignored; a failure shows later as files that cannot be opened.
  createUserFolder();
}

SettingsFileValues SettingsStore::readSettings() {
  std::vector<unsigned char> bytes;
  bool missing = false;
  if (!readFile(settingsPath_, kSettingsReadBytes, bytes, missing)) {
    // Only a file that does not exist is created: an unreadable one is the user's to fix.
    if (missing) {
      // O_EXCL keeps a file that another instance created in the meantime from being overwritten.
      const int fd = ::open(settingsPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        const std::string text = settingsFileBytes(0, 0);
        // The write result is ignored; the defaults apply whether or not the file was written.
        writeAll(fd, text.data(), text.size());
        ::close(fd);
      }
    }
    // On failure the cached default is reset to 0 as well.
    liveModeDefault_ = 0;
    return {};
  }
  const SettingsFileValues values = parseSettingsFile(bytes.data(), bytes.size());
  liveModeDefault_ = values.liveMode;
  return values;
}

bool SettingsStore::readTuningData(TuningData& tuning, WaveOutput& recorder) const {
  std::vector<unsigned char> bytes;
  bool missing = false;
  char folder[kTuningFileFolderSize + 1];
  TuningData read;
  if (!readFile(tuningDataPath_, kTuningFileSize, bytes, missing) ||
      !decodeTuningFile(bytes.data(), bytes.size(), read, folder))
    return false;
  // The folder is passed on before the isTuning check, so a table that is rejected still sets the
  // recorder's folder.
  recorder.setFolder(folder, kTuningFileFolderSize);
  if (!isTuning(read)) return false;
  tuning = read;
  return true;
}

bool SettingsStore::saveTuningData(const TuningData& tuning, const WaveOutput& recorder) const {
  char folder[kTuningFileFolderSize];
  recorder.copyFolderField(folder, sizeof folder);
  const TuningFileBytes bytes = encodeTuningFile(tuning, folder);

  std::string temporary = tuningDataPath_ + ".XXXXXX";
  // mkostemp rewrites the XXXXXX in place, so `temporary` then holds the real name for rename and
  // unlink. The temporary file sits in the same directory, so rename replaces the old file in one
  // step.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = writeAll(fd, bytes.data(), bytes.size());
  // Close errors count too; on any failure the temporary file is removed and the old file stays as
  // it was.
  if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), tuningDataPath_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
