/*
 * Builds the per-user folder from APPDATA, then XDG_CONFIG_HOME, then HOME plus "/.config",
 * skipping empty variables; with none set, only the subfolder part remains.
 */
#include "presets/UserFolder.h"

#include <cstdlib>

namespace {
const char* nonEmpty(const char* text) { return text && *text ? text : nullptr; }
} // namespace

std::string ostrelUserFolder() {
  std::string base;
  if (const char* appData = nonEmpty(std::getenv("APPDATA")))
    base = appData;
  else if (const char* config = nonEmpty(std::getenv("XDG_CONFIG_HOME")))
    base = config;
  else if (const char* home = nonEmpty(std::getenv("HOME")))
    base = std::string(home) + "/.config";
  if (base.size() >= 2048) base.clear();
  return base + "/Ostrel";
}
