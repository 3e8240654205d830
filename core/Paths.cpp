#include "core/Paths.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {
// Longer values are dropped, as the settings store's fixed path buffers always did.
constexpr size_t kMaxBaseLength = 2048;

bool usable(const char* value) {
  return value && value[0] != '\0' && std::strlen(value) < kMaxBaseLength;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

std::string userFolder() {
  if (const char* appData = std::getenv("APPDATA"); usable(appData)) return std::string(appData) + "/Ostrel";
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); usable(xdg)) return std::string(xdg) + "/Ostrel";
  if (const char* home = std::getenv("HOME"); usable(home)) {
    std::string base(home);
    base += "/.config";
    if (base.size() < kMaxBaseLength) return base + "/Ostrel";
  }
  return "/Ostrel";
}

std::string userFilePath(std::string_view fileName) {
  std::string path = userFolder();
  path += '/';
  path += fileName;
  return path;
}

bool createUserFolder() {
  const std::string folder = userFolder();
  // Create each missing level in turn: ~/.config may not exist yet on a fresh account.
  for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    const std::string level = folder.substr(0, slash);
    if (!isDirectory(level)) ::mkdir(level.c_str(), 0777);
    if (slash == std::string::npos) break;
  }
  return isDirectory(folder);
}
