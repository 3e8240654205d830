// The per-user preferences file "Preferences.txt" in the user folder: choices that belong to the
// musician rather than to a preset or a host, one "Name = value" line each, read by the program and
// the plug-in alike. Reading is lenient: lines it does not know are skipped and the last line of a
// name wins. Writing changes one line and keeps every other as it stood, through a temporary file
// that replaces the old one whole.
#pragma once

#include <string>
#include <string_view>

// How the returned audio follows the unit's clock: its read step steered by a small correction, or
// left alone with jumps when the buffered audio runs low or high.
enum class Alignment { Smooth, Jumps };

struct UserPreferences {
  Alignment alignment = Alignment::Smooth;
  // The panel's size in percent (75 to 300), or 0 to follow the desktop or the host.
  int zoomPercent = 0;
};

inline constexpr std::string_view kPreferencesFileName = "Preferences.txt";

UserPreferences parsePreferences(std::string_view text);

// Reads the file. A missing one is created with the defaults, so that a musician finds the names
// and values to edit.
UserPreferences readPreferences(const std::string& path);

// Sets `name` to `value`: the file's last line of that name is replaced, or the line is added (to a
// new file after the notes that explain the names). False when the file exists but cannot be read
// or is too long to be ours, or the new one cannot be written; the old file then stays as it was.
bool setPreference(const std::string& path, std::string_view name, std::string_view value);
