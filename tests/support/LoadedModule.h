// Test helper for tests that load a built plug-in module the way a host does: a user folder and
// shared block of their own for the whole test program, the emulated unit's tuning stored as a
// finished tuning run leaves it, and the pitch of what the module played.
#pragma once

#include "core/Paths.h"
#include "core/SettingsTuningFile.h"
#include "emu/OstrelUnit.h"
#include "tests/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace loadedmodule {

// APPDATA, HOME and the shared block's name, private to this test program; registered with
// ::testing::AddGlobalTestEnvironment.
class PrivateUserFolder : public ::testing::Environment {
public:
  explicit PrivateUserFolder(std::string blockPrefix) : blockPrefix_(std::move(blockPrefix)) {}
  void SetUp() override {
    appData_ = std::make_unique<TemporaryAppData>();
    block_ = std::make_unique<ScopedEnv>("OSTREL_SHM_NAME", blockPrefix_ + "-" + std::to_string(::getpid()));
  }
  void TearDown() override {
    block_.reset();
    appData_.reset();
  }

private:
  std::string blockPrefix_;
  std::unique_ptr<TemporaryAppData> appData_;
  std::unique_ptr<ScopedEnv> block_;
};

// The tuning data of the emulated unit (seed 1), as a finished tuning run would have stored it.
inline void storeTuningOfTheEmulatedUnit() {
  emu::OstrelUnit unit = emu::OstrelUnit::fromSeed(1);
  TuningData tuning;
  for (int o = 0; o < TuningData::kOscillators; ++o)
    for (int j = 0; j < TuningData::kSlots; ++j) tuning.table[o][j] = unit.frequency(o, j * TuningData::kCodeStep);
  tuning.pulseWidthLow = unit.pulseWidthLow;
  tuning.pulseWidthRange = unit.pulseWidthHigh - unit.pulseWidthLow;
  char folder[kTuningFileFolderSize] = {};
  TuningFileBytes bytes = encodeTuningFile(tuning, folder);
  ASSERT_TRUE(createUserFolder());
  std::ofstream(userFilePath("Internal Data.dat"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The strongest frequency between lo and hi Hz (Goertzel in 0.25 Hz steps over the given samples).
inline double strongestFrequency(const std::vector<float>& x, size_t from, double rate, double lo, double hi) {
  double best = lo, bestPower = -1.0;
  for (double f = lo; f <= hi; f += 0.25) {
    double w = 2.0 * std::cos(2.0 * M_PI * f / rate), s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
      double s0 = x[i] + w * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - w * s1 * s2;
    if (power > bestPower) bestPower = power, best = f;
  }
  return best;
}

} // namespace loadedmodule
