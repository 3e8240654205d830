// Test helper: a private per-user folder, shared-block name and emulated synthesizer for tests
// that build whole plug-in instances, with the emulated unit's true tuning written as the tuning
// data file (so no automatic tuning run starts). The instances play the parameters' defaults, or
// the factory bank's first preset, as a new instance does.
#pragma once

#include "core/DeviceTransport.h"
#include "core/SettingsTuningFile.h"
#include "emu/EmulatedTransport.h"
#include "tests/TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class PluginEnvironment {
public:
  enum class Sound { Defaults, FactoryBank };

  // `clockErrorPpm`: how fast the emulated unit's crystal runs, when this is the process's first unit.
  explicit PluginEnvironment(const std::string& name, bool writeTuning = true, Sound sound = Sound::Defaults,
                             double clockErrorPpm = 0.0)
      : blockName_("OSTREL_SHM_NAME", "ostrel-test-" + name + "-" + std::to_string(::getpid())) {
    std::filesystem::create_directories(folder() / "Ostrel");
    useEmulatedDevice(clockErrorPpm);
    if (writeTuning) writeTrueTuning();
    // A factory bank that is not a bank leaves the preset list empty, so every parameter keeps
    // its declared default; without a file the built-in bank is written and its first preset plays.
    if (sound == Sound::Defaults) std::ofstream(folder() / "Ostrel" / "Factory Bank.fxb");
  }

  // The plug-in reaches `busUnit` through libusb (the unit behind umockdev), not the emulator.
  PluginEnvironment(const std::string& name, const emu::OstrelUnit& busUnit)
      : blockName_("OSTREL_SHM_NAME", "ostrel-test-" + name + "-" + std::to_string(::getpid())),
        device_("OSTREL_DEVICE", "usb") {
    std::filesystem::create_directories(folder() / "Ostrel");
    writeTuning(trueTuning(busUnit));
    std::ofstream(folder() / "Ostrel" / "Factory Bank.fxb");
  }

  static const emu::EmulatedTransport& device() { return dynamic_cast<emu::EmulatedTransport&>(deviceTransport()); }

  // The unit's real frequencies at every 75th code and its pulse-width window.
  static TuningData trueTuning() { return trueTuning(device().unit()); }
  static TuningData trueTuning(const emu::OstrelUnit& unit) {
    TuningData t;
    for (int o = 0; o < TuningData::kOscillators; ++o)
      for (int j = 0; j < TuningData::kSlots; ++j) t.table[o][j] = unit.frequency(o, j * TuningData::kCodeStep);
    t.pulseWidthLow = unit.pulseWidthLow;
    t.pulseWidthRange = unit.pulseWidthHigh - unit.pulseWidthLow;
    return t;
  }

  void writeTrueTuning() const { writeTuning(trueTuning()); }
  void writeTuning(const TuningData& tuning) const {
    const char folderField[kTuningFileFolderSize] = {}; // no recording folder
    TuningFileBytes bytes = encodeTuningFile(tuning, folderField);
    std::ofstream out(folder() / "Ostrel" / "Internal Data.dat", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // The temporary base of the user folder (APPDATA): the user folder is folder() / "Ostrel".
  const std::filesystem::path& folder() const { return appData_.folder.path(); }

private:
  TemporaryAppData appData_;
  ScopedEnv blockName_;
  ScopedEnv device_{"OSTREL_DEVICE", "emulator"};
};
