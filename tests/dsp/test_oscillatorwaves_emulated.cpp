// Library wave tables played by the emulated synthesizer: what a listener hears at A2.
#include "dsp/OscillatorWaves.h"

#include "emu/EmulatedDevice.h"
#include "engine/ControlFrame.h"
#include "link/WireFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace {

// Plays oscillator 1's wave table at `hz` on a fresh device and returns `count` samples.
std::vector<double> play(const uint8_t* table, double hz, int count) {
  emu::EmulatedDevice device(7);
  auto start = wire::streamCommand(true);
  device.receive(start.data(), start.size());
  uint8_t message[wire::kWaveTableMessageBytes];
  wire::writeWaveTableHeader(0, message);
  std::copy(table, table + 128, message + 2);
  device.receive(message, sizeof message);

  // The 24-bit phase increment goes as its high half (switch-word bit 11 set), then its low half.
  uint32_t n = static_cast<uint32_t>(std::floor(hz * 128 / 22050 * 131072 + 0.5));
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

// The device holds each table byte for its share of the period, and each of its 22050 table steps
// per second for two samples: partial k at frequency f comes out weighted by sinc(k / 128) and
// sinc(f / 22050), together 1.6 dB down at partial 36 of A2.
double hold(int k, double hz) { return sinc(k / 128.0) * sinc(k * hz / 22050); }

} // namespace

// At A2 every partial is kept; below 4 kHz (partial 36) each partial within 30 dB of the entry's
// strongest plays within 1 dB of its amplitude under the device's hold, and within 2 dB down to
// -40 dB, where the device's table stepping (each byte held for one or two of its 22050 steps per
// second) leaves inharmonic residue near -50 dB. Partials below the floor the table's bytes set
// (1 dB at about 1.5 byte steps of the strongest partial's scale: see the table test) are skipped.
TEST(OscillatorWavesEmulated, LibraryTablesPlayTheirPartialLevelsAtA2) {
  OscillatorWaves w;
  const double hz = 110.0;
  double worst[2] = {0.0, 0.0};
  int checked = 0;
  for (int e = 0; e < kWaveformLibrarySize; ++e) {
    w.selectLibraryWave(0, e);
    for (int k = 1; k <= 64; ++k) w.setPartial(0, k, OscillatorWaves::levelOf(w.amplitudes[0][k - 1]));
    w.harmonicLimit[0] = 0;
    ASSERT_TRUE(w.bandLimit(0, 45.0));
    std::vector<double> x = play(w.waveTable[0], hz, 16384);
    applyHann(x);
    const double* a = waveformLibrary()[e].amplitudes;
    double heard[37], reference = 0.0;
    for (int k = 1; k <= 36; ++k) reference = std::max(reference, heard[k] = a[k - 1] * hold(k, hz));
    double level[37], top = 0.0;
    for (int k = 1; k <= 36; ++k) top = std::max(top, level[k] = amplitudeAt(x, k * hz));
    // The strongest partial's amplitude in byte steps of the table.
    double steps = 0.0;
    for (int k = 1; k <= 36; ++k) {
      std::complex<double> sum;
      for (int i = 0; i < 128; ++i) sum += (w.waveTable[0][i] - 127.0) * std::polar(1.0, -2 * M_PI * k * i / 128);
      steps = std::max(steps, std::abs(sum) / 64);
    }
    for (int k = 1; k <= 36; ++k) {
      double expected = 20 * std::log10(heard[k] / reference);
      if (expected < -40.0 || heard[k] / reference * steps < 1.5) continue;
      ++checked;
      double error = std::fabs(20 * std::log10(level[k] / top) - expected);
      bool strong = expected >= -30.0;
      worst[strong] = std::max(worst[strong], error);
      EXPECT_LT(error, strong ? 1.0 : 2.0) << waveformLibrary()[e].name << " partial " << k;
    }
  }
  std::printf("largest partial level error played at A2: %.2f dB to -30 dB, %.2f dB to -40 dB (%d partials)\n",
              worst[1], worst[0], checked);
  EXPECT_GT(checked, 256 * 10);
}
