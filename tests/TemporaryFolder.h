// A fresh folder under the system's temporary directory, removed with everything in it; and a
// scope that points APPDATA (the user folder's base) at such a folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

class TemporaryFolder {
public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

// Sets an environment variable for the scope and restores the previous value.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

// APPDATA pointed at a fresh temporary folder: the user folder is folder.path() / "Ostrel". The
// home folder is there too, so that takes recorded without a folder land in its Music/Ostrel.
struct TemporaryAppData {
  TemporaryFolder folder;
  ScopedEnv appData{"APPDATA", folder.str()};
  ScopedEnv home{"HOME", folder.str()};
  ScopedEnv desktopSettings{"XDG_CONFIG_HOME", folder.str() + "/.config"};
  std::filesystem::path userFolder() const { return folder.path() / "Ostrel"; }
  std::filesystem::path defaultRecordingFolder() const { return folder.path() / "Music" / "Ostrel"; }
};
