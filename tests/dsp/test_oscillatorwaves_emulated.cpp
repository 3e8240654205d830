// Library wave tables played by the emulated synthesizer: what a listener hears at A2.
#include "dsp/OscillatorWaves.h"
#include "LibraryTables.h"

#include "emu/EmulatedDevice.h"
#include "engine/ControlFrame.h"
#include "engine/PitchConversion.h"
#include "link/WireFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace {

// Plays oscillator 1's wave table with phase increment `n` on a fresh device and returns `count`
// samples.
std::vector<double> play(const uint8_t* table, uint32_t n, int count) {
  emu::EmulatedDevice device(7);
  auto start = wire::streamCommand(true);
  device.receive(start.data(), start.size());
  uint8_t message[wire::kWaveTableMessageBytes];
  wire::writeWaveTableHeader(0, message);
  std::copy(table, table + 128, message + 2);
  device.receive(message, sizeof message);

  // The 24-bit phase increment goes as its high half (switch-word bit 11 set), then its low half.
  ControlRecord records[6];
  for (int i = 0; i < 6; ++i) {
    bool high = i % 2 == 0;
    records[i].pitch[0] = static_cast<uint16_t>(high ? (n >> 12) & 0xFFF : n & 0xFFF);
    records[i].level[0] = 256;
    records[i].cutoff = 1180;
    records[i].masterLevel = 512;
    records[i].resonance = 50;
    records[i].switchWord = static_cast<uint16_t>(3 + (high ? 2048 : 0));
  }
  ControlFrame frame;
  packFrame(records, frame);
  device.receive(frame.data(), frame.size());

  std::vector<double> out;
  int32_t packet[wire::kSamplesPerPacket];
  for (int p = 0; p < 20; ++p) device.renderPacket(packet); // let the filter settle
  while (static_cast<int>(out.size()) < count) {
    device.renderPacket(packet);
    out.insert(out.end(), packet, packet + wire::kSamplesPerPacket);
  }
  out.resize(count);
  return out;
}

// Amplitude of the component at `hz` in a Hann-windowed copy of the samples.
double amplitudeAt(const std::vector<double>& windowed, double hz) {
  const std::complex<double> step = std::polar(1.0, -2 * M_PI * hz / 44100);
  std::complex<double> sum, turn = 1.0;
  for (double v : windowed) sum += v * turn, turn *= step;
  return std::abs(sum);
}

void applyHann(std::vector<double>& x) {
  for (size_t i = 0; i < x.size(); ++i) x[i] *= 0.5 - 0.5 * std::cos(2 * M_PI * i / x.size());
}

double sinc(double x) { return std::sin(M_PI * x) / (M_PI * x); }

// How the device's path shapes partial k of a table played at `hz`: linear interpolation between
// the table's bytes weighs it by sinc^2(k / 128), and holding each of the 22050 table steps per
// second for two output samples by cos(pi f / 44100); together 2.7 dB down at partial 36 of A2.
double pathGain(int k, double hz) { return std::pow(sinc(k / 128.0), 2) * std::cos(M_PI * k * hz / 44100); }

} // namespace

// At A2 every partial is kept. Below 4 kHz (partial 36), with the device's path divided out and
// levels taken relative to the entry's strongest partial there, each partial above -40 dB plays
// within 0.1 dB of the uploaded bytes' own level, and within 1 dB of the entry's amplitude. The
// second check skips partials under the floor the table's 8-bit samples set (1 dB at about 1.5
// byte steps: see the table test).
TEST(OscillatorWavesEmulated, LibraryTablesPlayTheirPartialLevelsAtA2) {
  OscillatorWaves w;
  const uint32_t increment = pitchToPhaseIncrement(-24.0);
  const double hz = increment * 22050.0 / (128 * 131072.0); // A2 to within 0.01 cents
  double worstToTable = 0.0, worstToEntry = 0.0;
  int checked = 0;
  for (int e = 0; e < kWaveformLibrarySize; ++e) {
    loadLibrary(w, 0, e);
    w.harmonicLimit[0] = 0;
    ASSERT_TRUE(w.bandLimit(0, 45.0));
    std::vector<double> x = play(w.waveTable[0], increment, 16384);
    applyHann(x);
    const double* a = waveformLibrary()[e].amplitudes;
    const int strongest = static_cast<int>(std::max_element(a, a + 36) - a) + 1;
    double played[37], uploaded[37], steps = 0.0;
    for (int k = 1; k <= 36; ++k) {
      played[k] = amplitudeAt(x, k * hz) / pathGain(k, hz);
      steps = std::max(steps, uploaded[k] = harmonic(w.waveTable[0], k));
    }
    for (int k = 1; k <= 36; ++k) {
      const double expected = 20 * std::log10(a[k - 1] / a[strongest - 1]);
      if (expected < -40.0) continue;
      const double heard = 20 * std::log10(played[k] / played[strongest]);
      const double toTable = std::fabs(heard - 20 * std::log10(uploaded[k] / uploaded[strongest]));
      worstToTable = std::max(worstToTable, toTable);
      EXPECT_LT(toTable, 0.1) << waveformLibrary()[e].name << " partial " << k;
      if (a[k - 1] / a[strongest - 1] * steps < 1.5) continue;
      ++checked;
      const double toEntry = std::fabs(heard - expected);
      worstToEntry = std::max(worstToEntry, toEntry);
      EXPECT_LT(toEntry, 1.0) << waveformLibrary()[e].name << " partial " << k;
    }
  }
  std::printf("largest partial level error played at A2: %.3f dB to the bytes, %.2f dB to the entry (%d partials)\n",
              worstToTable, worstToEntry, checked);
  EXPECT_GT(checked, 256 * 10);
}
