// A plug-in with the real parameter table whose notification only records the indices it hears.
#pragma once

#include "tools/factory_bank/ParameterSheet.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class PresetTestPlug : public ParameterSheet {
public:
  void onParamChange(int index) override { notified.push_back(index); }

  // Moves every parameter to a value of its range picked by seed, so that two seeds differ everywhere.
  void scramble(int seed) {
    for (int i = 0; i < paramCount(); ++i) getParam(i)->setNormalized(double((i * 37 + seed * 11) % 97) / 96.0);
  }
  std::vector<double> values() const {
    std::vector<double> v;
    for (int i = 0; i < paramCount(); ++i) v.push_back(getParam(i)->value());
    return v;
  }

  std::vector<int> notified;
};

// A folder of its own for one test, removed afterwards.
class TemporaryFolder {
public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-presets-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TemporaryFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};
