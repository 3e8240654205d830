/*
 * Checks the emulated unit's sound model by sending it control frames and measuring the audio it
 * renders. Most tests go through playRecord, which starts a device, sends one frame built from a
 * control record and collects a given length of output. The results are then measured by
 * zero-crossing frequency, amplitude at one frequency, or peak-to-peak swing. Each device is built
 * from a seed that fixes its figures. Expected values are therefore read back from that unit's own
 * frequency curve and pulse-width window rather than from fixed numbers.
 */
#include "EmuTestSupport.h"

#include "emu/EmulatedDevice.h"
#include "emu/SoundModel.h"
#include "engine/PitchConversion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace emutest;

namespace {

// Waveform codes as placed in an oscillator's switch slot; kNoise is used only in oscillator 3's
// slot.
constexpr uint8_t kSaw = 0, kSquare = 1, kTriangle = 2, kNoise = 3;

int codeFor(const emu::OstrelUnit& unit, int oscillator, double hz) {
  // Inverts an exponential curve falling one octave per codesPerOctave codes from topFrequency at
  // code 0. With 8000 Hz and 205 codes per octave, 100 Hz gives 205 × log2(80) ≈ 1296. The unit's
  // bow is ignored here, so callers that need the exact pitch ask frequency() for the returned
  // code.
  return static_cast<int>(std::lround(unit.codesPerOctave[oscillator] * std::log2(unit.topFrequency[oscillator] / hz)));
}

// The device must be started before the frame is sent, and the frame before any packets are
// played.
std::vector<double> playRecord(emu::EmulatedDevice& device, const ControlRecord& record, double seconds) {
  start(device);
  send(device, frameOf(record));
  return play(device, packetsFor(seconds));
}

TEST(EmulatedUnit, FiguresAreDeterministicPerSeedAndSpreadBetweenUnits) {
  // a and b share seed 11 and must match exactly; c differs only in its seed and must differ.
  const auto a = emu::OstrelUnit::fromSeed(11), b = emu::OstrelUnit::fromSeed(11), c = emu::OstrelUnit::fromSeed(12);
  for (int o = 0; o < 3; ++o) {
    EXPECT_EQ(a.frequency(o, 777), b.frequency(o, 777));
    EXPECT_NE(a.frequency(o, 777), c.frequency(o, 777));
    // Every seed must land its top frequency within 5 % of 8 kHz and its octave scale within 3.5 %
    // of 205 codes.
    EXPECT_NEAR(a.topFrequency[o], 8000.0, 8000.0 * 0.05);
    EXPECT_NEAR(a.codesPerOctave[o], 205.0, 205.0 * 0.035);
    // The bow is at least 2 and at most 6 cents either way, so it is never zero.
    EXPECT_LE(std::fabs(a.bowCents[o]), 6.0);
    EXPECT_GE(std::fabs(a.bowCents[o]), 2.0);
  }
  EXPECT_NEAR(a.pulseWidthLow, 0.25, 0.03);
  EXPECT_NEAR(a.pulseWidthHigh, 0.56, 0.03);

  // Same-seed devices must give identical sample vectors, noise floor included, not just equal
  // figures.
  emu::EmulatedDevice x(5), y(5);
  ControlRecord r = quietRecord();
  r.level[0] = 512;
  r.pitch[0] = 900;
  EXPECT_EQ(playRecord(x, r, 0.1), playRecord(y, r, 0.1));
}

TEST(EmulatedUnit, PlaysEachConverterCodeAtItsTrueFrequencyWithinOneCent) {
  for (uint64_t seed : {1u, 7u}) {
    for (int o = 0; o < 3; ++o) {
      for (int code : {0, 450, 1024, 1650, 2048}) {
        emu::EmulatedDevice device(seed);
        ControlRecord r = quietRecord();
        r.pitch[o] = static_cast<uint16_t>(code);
        r.level[o] = 512;
        const double expected = device.unit().frequency(o, code);
        // Below 100 Hz there are few crossings per second, so those cases render 2.5 s instead of
        // 0.6 s.
        const auto x = playRecord(device, r, expected < 100.0 ? 2.5 : 0.6);
        EXPECT_LT(std::fabs(cents(zeroCrossingFrequency(x), expected)), 1.0)
            << "seed " << seed << " oscillator " << o << " code " << code << " expected " << expected;
      }
    }
  }
}

TEST(EmulatedUnit, WaveTablePlaysAtTheFrequencyOfItsPhaseIncrement) {
  // Byte 0 is 3 for a wave-table message, byte 1 the oscillator, then 128 table bytes.
  uint8_t message[130] = {3, 0};
  // One sine cycle scaled into 0..254 around a mid value of 127.
  for (int i = 0; i < 128; ++i) message[2 + i] = static_cast<uint8_t>(std::lround(127.0 + 127.0 * std::sin(2.0 * std::numbers::pi * i / 128.0)));
  struct Case { int oscillator; uint8_t code; double hz; bool resentPattern; };
  for (const Case& c : {Case{0, 3, 110.0, false}, Case{1, 3, 440.0, true}, Case{2, 4, 1234.5, false}}) {
    emu::EmulatedDevice device(3);
    message[1] = static_cast<uint8_t>(c.oscillator);
    device.receive(message, sizeof message);
    const uint32_t n = pitchToPhaseIncrement(12.0 * std::log2(c.hz / 440.0));
    ControlRecord six[6];
    for (int i = 0; i < 6; ++i) {
      // Alternating halves; the resent pattern is the link's repeat of a slot (sub-frames 1 and 2
      // replaced by 3), which sends high, high, high, low, high, low.
      const bool high = c.resentPattern ? (i < 3 || i == 4) : i % 2 == 0;
      six[i] = quietRecord();
      six[i].level[c.oscillator] = 512;
      // The phase increment is sent as its upper 12 bits (bits 12 to 23) in high sub-frames and
      // its lower 12 bits in low ones.
      six[i].pitch[c.oscillator] = static_cast<uint16_t>(high ? (n >> 12) & 0xFFF : n & 0xFFF);
      std::array<uint8_t, 5> switches{};
      switches[c.oscillator] = c.code;
      // Switch slot 4 set to 8 flags the sub-frame as carrying the high half.
      switches[4] = high ? 8 : 0;
      setSwitches(six[i], switches);
    }
    start(device);
    send(device, frameOf(six));
    const auto x = play(device, packetsFor(1.0));
    // 128 × 131072 is 2^24, so n is a 24-bit fraction of one table cycle, stepped 22050 times a
    // second. For 440 Hz, n ≈ 440 × 2^24 / 22050 ≈ 334783.
    const double expected = n * 22050.0 / (128.0 * 131072.0);
    // Guards the conversion itself: the increment must reproduce the requested frequency to 0.01 %
    // before the audio is judged.
    ASSERT_NEAR(expected, c.hz, c.hz * 1e-4);
    EXPECT_LT(std::fabs(cents(zeroCrossingFrequency(x), expected)), 1.0) << "oscillator " << c.oscillator;
    // A swing above 0.5e9 shows the table actually sounds rather than staying near the floor.
    EXPECT_GT(peakToPeakFullScale(x, 4410, 4096), 0.5e9);
  }
}

// Oscillator 1's square as the tuner sends it: pitch word 1024, level 512, open filter.
double squarePeakToPeak(uint64_t seed, int pulseWidth) {
  emu::EmulatedDevice device(seed);
  ControlRecord r = quietRecord();
  r.pitch[0] = 1024;
  r.level[0] = 512;
  // Pulse width is in 512ths, so a width of 128 is 0.25.
  r.pulseWidth = static_cast<uint16_t>(pulseWidth);
  setSwitches(r, {kSquare, 0, 0, 0, 0});
  const auto x = playRecord(device, r, 0.15);
  return peakToPeakFullScale(x, 1000, 4096);
}

TEST(EmulatedUnit, SquareCollapsesOutsideThePulseWidthWindowAndSwingsFullyInside) {
  for (uint64_t seed : {1u, 2u, 3u}) {
    const auto unit = emu::OstrelUnit::fromSeed(seed);
    for (double a = 0.20; a < 0.625; a += 0.01) {
      // The width is truncated to a whole 512th, and fraction is what the unit sees. For example,
      // a = 0.30 gives 153, which is about 0.2988.
      const int width = static_cast<int>(a * 512.0);
      const double fraction = width / 512.0;
      const double p2p = squarePeakToPeak(seed, width);
      // Inside the unit's window the square must swing between 2.2e9 and 3.6e9; outside it, it
      // must collapse below 0.2e9.
      if (fraction >= unit.pulseWidthLow && fraction <= unit.pulseWidthHigh) {
        EXPECT_GT(p2p, 2.2e9) << "seed " << seed << " width " << width;
        EXPECT_LT(p2p, 3.6e9) << "seed " << seed << " width " << width;
      } else {
        EXPECT_LT(p2p, 0.2e9) << "seed " << seed << " width " << width;
      }
    }
  }
  // In the middle of the window the square swings about +-0.7 of full scale.
  const auto unit = emu::OstrelUnit::fromSeed(1);
  // 256 × (low + high) is the window's midpoint in 512ths. For a window of 0.25 to 0.56, that is
  // 207.
  EXPECT_NEAR(squarePeakToPeak(1, static_cast<int>(256 * (unit.pulseWidthLow + unit.pulseWidthHigh))), 3.0e9, 0.25e9);
}

TEST(EmulatedUnit, WaveformsComeOutAtComparableLevelsOnceTheControlSideCompensates) {
  struct Case { uint8_t code; double levelFactor; };
  const auto unit = emu::OstrelUnit::fromSeed(1);
  std::vector<double> peaks;
  for (const Case& c : {Case{kSaw, 1.0}, Case{kSquare, 0.6}, Case{kTriangle, 1.5}}) {
    emu::EmulatedDevice device(1);
    ControlRecord r = quietRecord();
    r.pitch[0] = 1024;
    // Levels of 341 × factor, capped at 512: saw 341, square lround(204.6) = 205, triangle
    // lround(511.5) = 512.
    r.level[0] = static_cast<uint16_t>(std::lround(std::min(512.0, 341.0 * c.levelFactor)));
    // The square is set mid-window so it swings fully and is not collapsed.
    r.pulseWidth = static_cast<uint16_t>(256 * (unit.pulseWidthLow + unit.pulseWidthHigh));
    setSwitches(r, {c.code, 0, 0, 0, 0});
    peaks.push_back(peakToPeakFullScale(playRecord(device, r, 0.2), 2000, 4096));
  }
  // Each compensated waveform must come within 20 % of the saw's swing.
  for (double p : peaks) EXPECT_NEAR(p / peaks[0], 1.0, 0.2);

  emu::EmulatedDevice device(1);
  ControlRecord r = quietRecord();
  r.level[2] = 512;
  // Noise is selected in oscillator 3's slot, so level[2] is the one raised.
  setSwitches(r, {0, 0, kNoise, 0, 0});
  const auto noise = playRecord(device, r, 0.2);
  EXPECT_GT(peakToPeakFullScale(noise, 2000, 4096), 0.3 * peaks[0]);
  // Crossings above 2 kHz separate noise from any pitched oscillator played here.
  EXPECT_GT(zeroCrossingFrequency(noise), 2000.0);
}

TEST(EmulatedUnit, SilentWithoutFramesOrLevelsButForAFaintFloor) {
  emu::EmulatedDevice device(1);
  start(device);
  // 40 packets with no frame sent: output must be faint but not exactly zero.
  const auto before = play(device, 40);
  EXPECT_LT(peakToPeakFullScale(before, 0, before.size()), 1e5);
  EXPECT_GT(peakToPeakFullScale(before, 0, before.size()), 0.0);
  ControlRecord r = quietRecord();
  r.level[0] = 512;
  // A zero master level must silence an oscillator at full level. The window starts at sample 500.
  r.masterLevel = 0;
  EXPECT_LT(peakToPeakFullScale(playRecord(device, r, 0.1), 500, 4000), 1e5);
}

// The fundamental actually played, plus the same note rendered through the open filter and through
// the shaped one.
struct FilterProbe {
  double fundamental;
  std::vector<double> open, shaped;
};

// A 100 Hz saw through the open filter and through the given cutoff, resonance and type.
FilterProbe probeFilter(int cutoff, uint8_t resonance, bool bandPass) {
  FilterProbe probe;
  // Two devices from the same seed, so both renders share identical unit figures and differ only
  // in the filter settings.
  emu::EmulatedDevice openUnit(1), shapedUnit(1);
  ControlRecord r = quietRecord();
  // codeFor only approximates 100 Hz, so the fundamental is read back from the unit for that exact
  // code.
  r.pitch[0] = static_cast<uint16_t>(codeFor(openUnit.unit(), 0, 100.0));
  r.level[0] = 300;
  // Resonance 50 is the no-resonance setting, as the resonance test below relies on.
  r.resonance = 50;
  probe.fundamental = openUnit.unit().frequency(0, r.pitch[0]);
  probe.open = playRecord(openUnit, r, 1.2);
  r.cutoff = static_cast<uint16_t>(cutoff);
  r.resonance = resonance;
  // Switch slot 3 chooses band pass (1) or low pass (0).
  setSwitches(r, {0, 0, 0, static_cast<uint8_t>(bandPass ? 1 : 0), 0});
  probe.shaped = playRecord(shapedUnit, r, 1.2);
  return probe;
}

// Gain in dB of the filter at the harmonic of the probe nearest to `hz`.
double gainNear(const FilterProbe& p, double hz) {
  // Snaps hz to the nearest harmonic, at least the first, so both renders have energy there. With
  // a fundamental of 100.3 Hz and hz = 2000, it picks the 20th harmonic at 2006 Hz.
  const double harmonic = std::max(1.0, std::round(hz / p.fundamental)) * p.fundamental;
  // Shaped over open amplitude at the same harmonic and window cancels the saw's own spectrum,
  // leaving only the filter's gain.
  return decibels(amplitudeAt(p.shaped, harmonic, 8820, 32768) / amplitudeAt(p.open, harmonic, 8820, 32768));
}

TEST(EmulatedUnit, LowPassFallsTwelveDecibelsPerOctaveAboveItsCutoff) {
  const int code = 878;  // 70 codes per octave below 20 kHz at 1180: about 1 kHz
  const double fc = emu::SoundModel::cutoffHz(code);
  EXPECT_NEAR(fc, 1000.0, 10.0);
  const auto p = probeFilter(code, 50, false);
  // At half the cutoff the low pass passes unchanged, then drops about 12 dB per octave: −12 at 2
  // fc, −24 at 4 fc.
  EXPECT_NEAR(gainNear(p, fc / 2.0), 0.0, 1.5);
  EXPECT_NEAR(gainNear(p, 2.0 * fc), -12.0, 1.5);
  EXPECT_NEAR(gainNear(p, 4.0 * fc), -24.0, 2.0);
  // Seventy codes up doubles the cutoff.
  const auto up = probeFilter(code + 70, 50, false);
  // With the cutoff doubled, 2 fc is now the cutoff point (−3 dB) and 8 fc is two octaves above it
  // (−24 dB).
  EXPECT_NEAR(gainNear(up, 2.0 * fc), -3.0, 1.5);
  EXPECT_NEAR(gainNear(up, 8.0 * fc), -24.0, 2.0);
}

TEST(EmulatedUnit, ResonanceRaisesTheCutoffRegionTowardsSelfOscillation) {
  const int code = 878;
  const double fc = emu::SoundModel::cutoffHz(code);
  // Lower resonance values mean more resonance: 50 none, 25 half, 0 full.
  const double none = gainNear(probeFilter(code, 50, false), fc);
  const double half = gainNear(probeFilter(code, 25, false), fc);
  const double full = gainNear(probeFilter(code, 0, false), fc);
  EXPECT_NEAR(none, -3.0, 1.5);
  EXPECT_GT(half, none + 3.0);
  // Full resonance must lift the cutoff region more than 20 dB above the plain response.
  EXPECT_GT(full, none + 20.0);
}

TEST(EmulatedUnit, BandPassKeepsTheCutoffRegionAndCutsBothSides) {
  const int code = 878;
  const double fc = emu::SoundModel::cutoffHz(code);
  const auto p = probeFilter(code, 50, true);
  const double centre = gainNear(p, fc);
  EXPECT_NEAR(centre, -3.0, 1.5);
  // A fifth of the cutoff and five times it must both sit at least 10 dB below the centre.
  EXPECT_LT(gainNear(p, fc / 5.0), centre - 10.0);
  EXPECT_LT(gainNear(p, fc * 5.0), centre - 10.0);
}

TEST(EmulatedUnit, OscillatorThreeRoutingShapesOscillatorOne) {
  const auto unit = emu::OstrelUnit::fromSeed(1);
  // 300 Hz and 217 Hz are not in a simple ratio, so energy at f3 in the synced output can only
  // come from the restarts.
  const int code1 = codeFor(unit, 0, 300.0), code3 = codeFor(unit, 2, 217.0);
  const double f1 = unit.frequency(0, code1), f3 = unit.frequency(2, code3);
  auto render = [&](uint8_t routing, uint16_t level3) {
    emu::EmulatedDevice device(1);
    ControlRecord r = quietRecord();
    r.pitch[0] = static_cast<uint16_t>(code1);
    r.pitch[2] = static_cast<uint16_t>(code3);
    r.level[0] = 400;
    r.level[2] = level3;
    // Switch slot 4 picks oscillator 3's target: 0 none, 2 FM, 4 sync, 5 cutoff sweep.
    setSwitches(r, {0, 0, 0, 0, routing});
    return playRecord(device, r, 1.0);
  };
  // FM is exponential: the saw of oscillator 3 swings oscillator 1's pitch by d octaves either
  // way, which raises its mean frequency to f1 (2^d - 2^-d) / (2 d ln 2).
  const auto plain = render(0, 0), fm = render(2, 256);
  EXPECT_NEAR(zeroCrossingFrequency(plain), f1, f1 * 0.001);
  // Level 256 is half of 512, so the swing is half of kFmOctaves.
  const double d = emu::SoundModel::kFmOctaves * 0.5;
  // This is the mean of 2^x for x swept evenly over −d..d. With d = 1 it is (2 − 0.5) / (2 ln 2) ≈
  // 1.082, an 8 % raise.
  const double meanRaise = (std::exp2(d) - std::exp2(-d)) / (2.0 * d * std::log(2.0));
  EXPECT_NEAR(zeroCrossingFrequency(fm), f1 * meanRaise, f1 * 0.02);
  // FM spreads the fundamental's energy into sidebands, so less than half of it is left at f1.
  EXPECT_LT(amplitudeAt(fm, f1, 4410, 32768), 0.5 * amplitudeAt(plain, f1, 4410, 32768));
  // SYNC: oscillator 1 restarts with oscillator 3, so the output repeats at f3, not at f1.
  const auto synced = render(4, 0);
  // In the synced output, f3 must carry over five times the energy at f1.
  EXPECT_GT(amplitudeAt(synced, f3, 4410, 32768), 5.0 * amplitudeAt(synced, f1, 4410, 32768));
  EXPECT_NEAR(zeroCrossingFrequency(synced), f3, f3 * 0.01);
  // VCF: oscillator 3 sweeps the cutoff of a closed filter, opening it periodically.
  emu::EmulatedDevice closedUnit(1), sweptUnit(1);
  ControlRecord r = quietRecord();
  r.pitch[0] = static_cast<uint16_t>(code1);
  // Oscillator 3 near 20 Hz sweeps slowly enough to open and close the filter many times within
  // the render.
  r.pitch[2] = static_cast<uint16_t>(codeFor(unit, 2, 20.0));
  r.level[0] = 400;
  r.level[2] = 512;
  r.cutoff = 700;
  // The fourth harmonic of oscillator 1 is measured with no routing, through the closed cutoff of
  // 700.
  const double closed = amplitudeAt(playRecord(closedUnit, r, 1.0), 4.0 * f1, 4410, 32768);
  setSwitches(r, {0, 0, 0, 0, 5});
  const double swept = amplitudeAt(playRecord(sweptUnit, r, 1.0), 4.0 * f1, 4410, 32768);
  // Routing 5 must let that harmonic through at least four times as strongly.
  EXPECT_GT(swept, 4.0 * closed);
}

TEST(EmulatedUnit, MalformedOutMessagesChangeNothing) {
  emu::EmulatedDevice device(1);
  ControlRecord r = quietRecord();
  r.pitch[0] = 1234;
  r.level[0] = 99;
  const auto good = frameOf(r);
  // A good frame is sent first, so the final checks can show none of the malformed messages
  // replaced it.
  send(device, good);
  // Returns its argument by value, giving cases[1] a copy of the good frame to extend below.
  auto malformed = [&](std::vector<uint8_t> m) { return m; };
  std::vector<std::vector<uint8_t>> cases = {
      std::vector<uint8_t>(good.begin(), good.end() - 1),  // 111 bytes
      malformed(good),                                     // 113 bytes (below)
      {4, 0, 4, 2},                                        // stream flag 2
      {4, 0, 5, 1},                                        // wrong length byte
      {4, 1, 4, 1},
      {4, 0, 4, 1, 0},                                     // start with a trailing byte
      {1}, {2, 0, 4, 1}, {255, 255, 255, 255},
      std::vector<uint8_t>(129, 3),
      std::vector<uint8_t>(131, 3),
      std::vector<uint8_t>(480, 0),
  };
  // Makes cases[1] one byte longer than the good frame.
  cases[1].push_back(0);
  std::vector<uint8_t> badTable(130, 127);
  badTable[0] = 3;
  // Oscillators are indexed 0 to 2, so 3 names none.
  badTable[1] = 3;  // no oscillator 4
  cases.push_back(badTable);
  std::vector<uint8_t> badFrame = good;
  // Changes byte 2 of an otherwise good frame.
  badFrame[2] = 111;
  cases.push_back(badFrame);
  badFrame = good;
  badFrame[1] = 1;
  cases.push_back(badFrame);

  for (const auto& m : cases) EXPECT_EQ(device.receive(m.data(), m.size()), emu::OutKind::Malformed) << m.size();
  // Every rejected message counts once and no frame is added to the single good one.
  EXPECT_EQ(device.counters().malformedMessages, static_cast<int64_t>(cases.size()));
  EXPECT_EQ(device.counters().frames, 1);
  EXPECT_FALSE(device.streaming());
  // Sub-frame 5 still holds the good frame's pitch and level.
  EXPECT_EQ(device.lastSubFrame(5).pitch[0], 1234);
  EXPECT_EQ(device.lastSubFrame(5).level[0], 99);
  // Null with zero length is classed as Empty, not Malformed, and is not counted.
  EXPECT_EQ(device.receive(nullptr, 0), emu::OutKind::Empty);
}

TEST(EmulatedUnit, ReadsEveryFieldOfAFramePackedByTheLink) {
  ControlRecord six[6];
  for (int i = 0; i < 6; ++i) {
    ControlRecord& r = six[i];
    // Values near both ends of the 12-bit range, and different in each sub-frame, catch swapped or
    // shifted fields.
    r.pitch[0] = static_cast<uint16_t>(2048 - i);
    r.pitch[1] = static_cast<uint16_t>(4095 - i);
    r.pitch[2] = static_cast<uint16_t>(i * 7);
    r.level[0] = 512;
    r.level[1] = static_cast<uint16_t>(i);
    // An alternating nibble pattern exposes packing that is off by four bits.
    r.level[2] = 0x0F0;
    r.pulseWidth = static_cast<uint16_t>(128 + i);
    r.cutoff = static_cast<uint16_t>(200 + 196 * i);
    r.masterLevel = 512;
    r.resonance = static_cast<uint8_t>(i * 20);
    setSwitches(r, {static_cast<uint8_t>(i % 4), 2, 4, static_cast<uint8_t>(i % 2), static_cast<uint8_t>(5 + 8 * (i % 2))});
  }
  emu::EmulatedDevice device(1);
  // The frame must be accepted at exactly 112 bytes.
  EXPECT_EQ(device.receive(frameOf(six).data(), 112), emu::OutKind::Frame);
  for (int i = 0; i < 6; ++i) {
    const emu::SubFrame& s = device.lastSubFrame(i);
    for (int o = 0; o < 3; ++o) {
      EXPECT_EQ(s.pitch[o], six[i].pitch[o]);
      EXPECT_EQ(s.level[o], six[i].level[o]);
    }
    EXPECT_EQ(s.pulseWidth, six[i].pulseWidth);
    EXPECT_EQ(s.cutoff, six[i].cutoff);
    EXPECT_EQ(s.masterLevel, 512);
    EXPECT_EQ(s.resonance, six[i].resonance);
    EXPECT_EQ(s.switchWord, six[i].switchWord);
  }
}

}  // namespace
