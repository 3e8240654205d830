/*
 * Turns a name typed or picked in a file dialog into a full path. It appends the request's
 * extension when the name lacks it, compared case-insensitively, and stores the result's directory
 * and file name back into the request.
 */
#include "kit/IDialogRunner.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

std::string completeFileChoice(IFileDialogRequest& request, const std::string& directory, const std::string& name) {
  // Returns before the request is touched, so a cancelled or empty entry leaves the last directory
  // in place.
  if (name.empty()) return {};
  std::filesystem::path path = std::filesystem::path(name).is_absolute() ? std::filesystem::path(name)
                                                                         : std::filesystem::path(directory) / name;
  std::string suffix = "." + request.extension;
  std::string file = path.filename().string();
  // "PRESET.FXP" from another system already has the extension.
  auto sameLetter = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); };
  // With extension "fxp", "PRESET.FXP" stays as it is and "preset" becomes "preset.fxp". No
  // extension is added when the request has none.
  if (!request.extension.empty() &&
      (file.size() < suffix.size() || !std::equal(suffix.begin(), suffix.end(), file.end() - suffix.size(), sameLetter)))
    path += suffix;
  // The next dialog started from this request opens where this choice was made.
  request.directory = path.parent_path().string();
  request.fileName = path.filename().string();
  return path.string();
}
