// The per-instance settings store: reads the settings text file once at construction and reads
// and saves the tuning data file with the tuner's data and the recorder's folder.
#pragma once

#include "common/TuningData.h"
#include "core/SettingsFile.h"

#include <string>

class WaveOutput;

class SettingsStore {
public:
  // Builds both paths in the user folder and creates the folder when it is missing.
  SettingsStore();

  // The values to apply (live mode, manual delay). A missing file is created with the defaults,
  // which then apply; an existing file is never rewritten.
  SettingsFileValues readSettings();
  int32_t liveModeDefault() const { return liveModeDefault_; }

  // Fills the tuning data and the recorder's folder. False ("missing") when the file cannot be
  // opened or is shorter than 1232 bytes, and then nothing is changed; false too when its table
  // cannot be a tuning (isTuning), and then only the folder is taken.
  bool readTuningData(TuningData& tuning, WaveOutput& recorder) const;
  // Writes the file whole (through a temporary file, so a reader never sees half of it). False
  // when it cannot be written; callers ignore that.
  bool saveTuningData(const TuningData& tuning, const WaveOutput& recorder) const;

  const std::string& settingsPath() const { return settingsPath_; }
  const std::string& tuningDataPath() const { return tuningDataPath_; }

private:
  std::string settingsPath_;
  std::string tuningDataPath_;
  int32_t liveModeDefault_ = 0;
};
