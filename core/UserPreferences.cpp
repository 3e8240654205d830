/*
 * Reads and writes a small "Name = value" text file. Reading loads at most kLargestFile bytes,
 * splits the text into lines and matches names and values without regard to letter case, so
 * unknown lines are ignored and a later line overrides an earlier one. Writing rereads the file,
 * replaces the last line with that name or appends a new line, and swaps the result in through a
 * temporary file. readPreferences creates a missing file through setPreference.
 */
#include "core/UserPreferences.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
// A preferences file is a few lines: of a longer one only the start is read, and it is never
// rewritten (that would cut it).
constexpr size_t kLargestFile = 1 << 16;

constexpr std::string_view kNotes =
    "# Ostrel preferences, read by the program and the plug-in when they start.\n"
    "# One \"Name = value\" line each; lines starting with # are notes.\n"
    "#\n"
    "# Alignment: smooth (the returned audio follows the unit's clock without jumps) or jumps (it\n"
    "# jumps with a short crossfade when the buffered audio runs low or high).\n"
    "# Zoom: the panel's size in percent, 75 to 300, or desktop (the desktop's or the host's size).\n";

// A trailing carriage return is stripped too, so lines from a file with CRLF endings compare like
// the others.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Case folding covers only A to Z, so "ZOOM" matches "Zoom", but other bytes must be equal as they
// stand.
bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The name and value of a "Name = value" line; false for notes, blank and other lines.
bool splitLine(std::string_view line, std::string_view& name, std::string_view& value) {
  line = trim(line);
  if (line.empty() || line.front() == '#' || line.front() == ';') return false;
  // Only the first '=' splits the line, so "a = b = c" gives the name "a" and the value "b = c".
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  name = trim(line.substr(0, equals));
  value = trim(line.substr(equals + 1));
  return !name.empty();
}

// Each line is passed without its '\n', together with its start and end offsets in text. A last
// line without '\n' is still visited, and a trailing '\n' produces no empty line.
template <typename Visit> void forEachLine(std::string_view text, Visit visit) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(start, end - start), start, end);
    start = end + 1;
  }
}

// The file's bytes; false with errno set when it cannot be read, or with EFBIG and its first
// kLargestFile bytes when it is longer.
bool readText(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The buffer is one byte longer than the limit, so filling it completely (65537 bytes) shows the
  // file is too long.
  text.resize(kLargestFile + 1);
  size_t filled = 0;
  bool ok = true;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    filled += size_t(got);
  }
  int readError = errno;
  ::close(fd);
  if (ok && filled > kLargestFile) {
    ok = false;
    readError = EFBIG;
    filled = kLargestFile;
  }
  text.resize(filled);
  errno = readError;
  return ok;
}

bool writeWhole(const std::string& path, std::string_view text) {
  std::string temporary = path + ".XXXXXX";
  // mkostemp creates a uniquely named file beside the target, so the rename replaces the old file
  // in one step and a failed write leaves the old file untouched.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = true;
  for (size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += size_t(n);
  }
  written = ::fsync(fd) == 0 && written;
  if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}
// A whole number of percent within the panel's sizes (a trailing "%" allowed), else 0.
int zoomPercent(std::string_view value) {
  // The '%' and any spaces before it are dropped, so "150 %" reads as 150. More than three
  // characters, such as "0150", is rejected before any digit is read.
  if (!value.empty() && value.back() == '%') value = trim(value.substr(0, value.size() - 1));
  if (value.empty() || value.size() > 3) return 0;
  int percent = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    percent = percent * 10 + (c - '0');
  }
  return percent >= 75 && percent <= 300 ? percent : 0;
}
} // namespace

UserPreferences parsePreferences(std::string_view text) {
  UserPreferences preferences;
  forEachLine(text, [&](std::string_view line, size_t, size_t) {
    std::string_view name, value;
    if (!splitLine(line, name, value)) return;
    if (sameWord(name, "Alignment")) {
      if (sameWord(value, "smooth")) preferences.alignment = Alignment::Smooth;
      else if (sameWord(value, "jumps")) preferences.alignment = Alignment::Jumps;
    } else if (sameWord(name, "Zoom")) {
      // An invalid zoom such as "50" gets 0 from zoomPercent and keeps the earlier value; only
      // "desktop" sets 0.
      if (sameWord(value, "desktop")) preferences.zoomPercent = 0;
      else if (int percent = zoomPercent(value)) preferences.zoomPercent = percent;
    }
  });
  return preferences;
}

UserPreferences readPreferences(const std::string& path) {
  std::string text;
  // A file that is too long is still parsed from its first kLargestFile bytes, which readText
  // leaves in text.
  if (readText(path, text) || errno == EFBIG) return parsePreferences(text);
  // Only a file that does not exist is created: an unreadable one is the user's to fix.
  if (errno == ENOENT) setPreference(path, "Alignment", "smooth");
  return {};
}

bool setPreference(const std::string& path, std::string_view name, std::string_view value) {
  std::string text;
  if (!readText(path, text)) {
    if (errno != ENOENT) return false;
    text = kNotes;
  }
  std::string line(name);
  line += " = ";
  line += value;
  size_t lastStart = std::string::npos, lastEnd = 0;
  forEachLine(text, [&](std::string_view l, size_t start, size_t end) {
    std::string_view n, v;
    if (splitLine(l, n, v) && sameWord(n, name)) {
      lastStart = start;
      lastEnd = end;
    }
  });
  if (lastStart != std::string::npos) {
    // The end offset points at the '\n', so text[lastEnd - 1] is the '\r' of a CRLF line, and the
    // '\r' is kept on the replacement.
    if (lastEnd > lastStart && text[lastEnd - 1] == '\r') line += '\r';
    text.replace(lastStart, lastEnd - lastStart, line);
  } else {
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += line;
    text += '\n';
  }
  return writeWhole(path, text);
}
