#include "kit/IDialogRunner.h"

#include <filesystem>

std::string completeFileChoice(IFileDialogRequest& request, const std::string& directory, const std::string& name) {
  if (name.empty()) return {};
  std::filesystem::path path = std::filesystem::path(name).is_absolute() ? std::filesystem::path(name)
                                                                         : std::filesystem::path(directory) / name;
  std::string suffix = "." + request.extension;
  std::string file = path.filename().string();
  if (!request.extension.empty() &&
      (file.size() < suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0))
    path += suffix;
  request.directory = path.parent_path().string();
  request.fileName = path.filename().string();
  return path.string();
}
