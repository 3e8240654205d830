// The effects' fast loops (lines run side by side in vector lanes, kernel rows shared by the taps
// of one read) against the line algorithm written out sample by sample, on random material.
#include "dsp/LineGroups.h"
#include "dsp/MultiFx.h"
#include "dsp/ReverbFx.h"
#include "effect_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// The modulated read sums its six products in another order than the sample-by-sample sum.
constexpr double kSumTolerance = 1e-12;

void advance(DelayLine& line) {
  if (++line.writeIndex >= line.length) line.writeIndex -= line.length;
  line.readPos += 1.0;
  if (line.readPos >= line.length) line.readPos -= line.length;
}

void referencePlain(DelayLine& line, int n, const double* input, double* output) {
  for (int i = 0; i < n; ++i) {
    const double x = input[i];
    const double y = line.buffer[size_t(line.readPos)];
    line.buffer[line.writeIndex] =
        line.filterOn ? line.feedbackChain(y) * line.feedback + line.inputChain(x) : y * line.feedback + x;
    output[i] = x * line.dryGain + y;
    advance(line);
  }
}

// Six taps from trunc(p) - 4 on, each weighted by the table at its distance from p, where p is
// the read position shifted by one length.
void referenceModulated(DelayLine& line, int n, const double* modulation, const double* input, double* output) {
  const DelayLine::Table& table = DelayLine::interpolationTable();
  const int points = DelayLine::kTablePointsPerSample;
  for (int i = 0; i < n; ++i) {
    const double x = input[i];
    const double m = std::isnan(modulation[i]) ? -1.0 : std::clamp(modulation[i], -1.0, 1.0);
    const double p = m * line.modDepth + line.readPos + line.length;
    const int whole = int(p);
    const int row = std::min(int((p - whole) * points), points - 1);
    double s = 0.0;
    for (int k = 0; k < 6; ++k) {
      const int cell = ((whole - 4 + k) % line.length + line.length) % line.length;
      s += table[row + (5 - k) * points] * line.buffer[cell];
    }
    line.buffer[line.writeIndex] = s * line.feedback + x;
    output[i] = (x * line.dryGain + s) * line.outputGain;
    advance(line);
  }
}

std::vector<double> randomSignal(std::mt19937& gen, int n, double lo, double hi) {
  std::uniform_real_distribution<double> dist(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = dist(gen);
  return v;
}

void expectNear(const std::vector<double>& a, const std::vector<double>& b, double tolerance, const char* what) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tolerance) << what << " at " << i;
}

// Four filtered lines of different delays (one close to the length, so its read wraps early);
// variant 0 to 2 one filter type each, then groups a fast loop must hand back to the lines one by
// one (mixed types, a line without filters) and a fractional delay.
constexpr int kLineVariants = 6;

std::vector<DelayLine> filteredLines(std::mt19937& gen, int variant) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<DelayLine> lines(4);
  const double delays[4] = {1801.0, variant == 5 ? 2.5 : 2.0, 9999.0, 449.0};
  for (int l = 0; l < 4; ++l) {
    DelayLine& line = lines[l];
    line.filterOn = !(variant == 4 && l == 2);
    line.setFilterSampleRate(48000.0);
    line.setDelay(delays[l]);
    line.feedback = 0.95 * unit(gen);
    line.dryGain = unit(gen) - 0.5;
    const int type = variant == 3 ? l % 3 : variant % 3;
    line.designFilters(type, 100.0 + 15000.0 * unit(gen), 48000.0);
  }
  return lines;
}

// A block of n random samples through two lines side by side and through each line's own copy
// sample by sample: the outputs and the read positions must be equal.
::testing::AssertionResult pairBlockEqualsEachLine(DelayLine* const pair[2], DelayLine* const alone[2], int n,
                                                   std::mt19937& gen) {
  const std::vector<double> left = randomSignal(gen, n, -1.0, 1.0), right = randomSignal(gen, n, -1.0, 1.0);
  std::vector<double> out[2] = {std::vector<double>(n), std::vector<double>(n)};
  std::vector<double> want[2] = {out[0], out[1]};
  const double* in[2] = {left.data(), right.data()};
  double* outputs[2] = {out[0].data(), out[1].data()};
  processPlainPairSideBySide(pair, n, in, outputs);
  for (int l = 0; l < 2; ++l) {
    referencePlain(*alone[l], n, in[l], want[l].data());
    if (out[l] != want[l]) return ::testing::AssertionFailure() << "output of line " << l;
    if (pair[l]->readPos != alone[l]->readPos) return ::testing::AssertionFailure() << "read position of line " << l;
  }
  return ::testing::AssertionSuccess();
}

// Positions, cells and the filters' histories.
void expectSameState(const DelayLine& got, const DelayLine& want) {
  EXPECT_EQ(got.writeIndex, want.writeIndex);
  EXPECT_EQ(got.readPos, want.readPos);
  EXPECT_EQ(got.buffer, want.buffer);
  for (BiquadSection DelayLine::*section : {&DelayLine::inputLowpass, &DelayLine::inputHighpass,
                                            &DelayLine::feedbackLowpass, &DelayLine::feedbackHighpass}) {
    EXPECT_EQ((got.*section).y1, (want.*section).y1);
    EXPECT_EQ((got.*section).x2, (want.*section).x2);
  }
}

} // namespace

TEST(LinesSideBySide, FilteredPlainReadsEqualEachLineSampleBySample) {
  // Four lines on one input.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int variant = 0; variant < kLineVariants; ++variant) {
    std::vector<DelayLine> lines = filteredLines(gen, variant);
    std::vector<DelayLine> expected = lines;
    DelayLine* group[4] = {&lines[0], &lines[1], &lines[2], &lines[3]};
    for (int block = 0; block < 14; ++block) {
      const int n = block == 0 ? 1 : 1 + int(unit(gen) * 2000);
      const std::vector<double> input = randomSignal(gen, n, -1.0, 1.0);
      std::vector<std::vector<double>> out(4, std::vector<double>(n)), want = out;
      double* outputs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
      processPlainSideBySide(group, n, input.data(), outputs);
      for (int l = 0; l < 4; ++l) {
        referencePlain(expected[l], n, input.data(), want[l].data());
        ASSERT_EQ(out[l], want[l]) << "variant " << variant << " block " << block << " line " << l;
      }
    }
    for (int l = 0; l < 4; ++l) {
      EXPECT_EQ(lines[l].writeIndex, expected[l].writeIndex);
      EXPECT_EQ(lines[l].readPos, expected[l].readPos);
      EXPECT_EQ(lines[l].buffer, expected[l].buffer);
      EXPECT_EQ(lines[l].feedbackLowpass.y1, expected[l].feedbackLowpass.y1);
      EXPECT_EQ(lines[l].inputHighpass.y2, expected[l].inputHighpass.y2);
    }
  }
}

TEST(LinesSideBySide, FilteredPairsEqualEachLineSampleBySample) {
  // Two lines on their own inputs, with their own lengths and read positions (a fractional one in
  // the last variant), as the Delay's left and right lines run.
  std::mt19937 gen(13);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int variant = 0; variant < kLineVariants; ++variant) {
    std::vector<DelayLine> lines = filteredLines(gen, variant);
    lines[1].resize(12007);
    std::vector<DelayLine> expected = lines;
    for (int first : {0, 2}) {
      DelayLine* pair[2] = {&lines[first], &lines[first + 1]};
      DelayLine* alone[2] = {&expected[first], &expected[first + 1]};
      for (int block = 0; block < 10; ++block) {
        const int n = block == 0 ? 1 : 1 + int(unit(gen) * 3000);
        ASSERT_TRUE(pairBlockEqualsEachLine(pair, alone, n, gen)) << "variant " << variant << " block " << block;
      }
    }
    for (int l = 0; l < 4; ++l) expectSameState(lines[l], expected[l]);
  }
}

TEST(LinesSideBySide, FilteredPairsOfTwoLengthsEqualEachLineSampleBySample) {
  // Lines of two lengths read four samples behind the write (the nearest the four-sample steps
  // allow), three (where the pair must go sample by sample), at fractional positions and just
  // ahead of the write; every filter type, in blocks that end inside a step, long enough for both
  // lines to wrap.
  const double delays[][2] = {{4.0, 7003.25}, {3.0, 2000.0}, {2000.7, 4.5}, {9998.5, 12006.0}};
  std::mt19937 gen(16);
  for (int type = 0; type < 3; ++type) {
    for (const auto& delay : delays) {
      std::vector<DelayLine> lines(2);
      lines[1].resize(12007);
      for (int l = 0; l < 2; ++l) {
        lines[l].filterOn = true;
        lines[l].setFilterSampleRate(48000.0);
        lines[l].setDelay(delay[l]);
        lines[l].designFilters(type, 2000.0, 48000.0);
      }
      lines[0].feedback = 0.9;
      lines[1].feedback = 0.6;
      lines[0].dryGain = -0.3;
      lines[1].dryGain = 0.7;
      std::vector<DelayLine> expected = lines;
      DelayLine* pair[2] = {&lines[0], &lines[1]};
      DelayLine* alone[2] = {&expected[0], &expected[1]};
      for (int block = 0; block < 20; ++block) {
        const int n = 1 + (block * 397) % 1500;
        ASSERT_TRUE(pairBlockEqualsEachLine(pair, alone, n, gen))
            << "type " << type << " delays " << delay[0] << ", " << delay[1] << " block " << block;
      }
      for (int l = 0; l < 2; ++l) expectSameState(lines[l], expected[l]);
    }
  }
}

TEST(LinesSideBySide, FilteredPairsStepFractionalReadPositionsAsEachLineDoes) {
  // A line adds 1.0 to its read position every sample, which rounds where the position passes a
  // power of two. Positions made at a small write index keep fine fractions that such roundings
  // cut (here on the way from 108 past 128, 256 and 512); a position a rounding short of a whole
  // number can be rounded up to it, and the cell read moves on by one.
  struct Case { int write[2]; double delay[2]; double readPos[2]; };
  const Case cases[] = {
      {{598, 119}, {160.21584627347414, 10.669603838231225}, {-1.0, -1.0}},
      {{0, 0}, {300.0, 1000.0}, {8000.0 - 0x1p-40, 4000.0 - 0x1p-41}},
  };
  std::mt19937 gen(17);
  for (const Case& c : cases) {
    std::vector<DelayLine> lines(2);
    for (int l = 0; l < 2; ++l) {
      lines[l].filterOn = true;
      lines[l].setFilterSampleRate(48000.0);
      lines[l].writeIndex = c.write[l];
      lines[l].setDelay(c.delay[l]);
      if (c.readPos[l] >= 0.0) lines[l].readPos = c.readPos[l];
      lines[l].designFilters(0, 2000.0, 48000.0);
      lines[l].feedback = 0.5;
      lines[l].buffer = randomSignal(gen, lines[l].length, -1.0, 1.0); // a cell read out of turn shows
    }
    std::vector<DelayLine> expected = lines;
    DelayLine* pair[2] = {&lines[0], &lines[1]};
    DelayLine* alone[2] = {&expected[0], &expected[1]};
    for (int block = 0; block < 30; ++block)
      ASSERT_TRUE(pairBlockEqualsEachLine(pair, alone, 512, gen)) << "writes " << c.write[0] << ", " << c.write[1]
                                                                  << " block " << block;
  }
}

TEST(LinesSideBySide, ModulatedPairEqualsTheSixTapSum) {
  // Two lines of different lengths and delays, then two of one length and one delay (whose read
  // positions step together), with modulation beyond +-1, NaN and a sweep, long enough for both to
  // wrap several times. The first read position is small with a fine fraction, which adding 1.0
  // a sample rounds several times on its way past 4, 8, 16, 32 and 64.
  for (const bool alike : {false, true}) {
    std::mt19937 gen(12);
    std::vector<DelayLine> lines(2);
    lines[0].setDelay(40.3);
    if (!alike) lines[1].resize(10007);
    lines[1].setDelay(alike ? 40.3 : 150.0);
    lines[0].readPos = 3.0709944881013858;
    if (alike) lines[1].readPos = lines[0].readPos;
    lines[0].feedback = 0.8;
    lines[1].feedback = 0.3;
    lines[0].dryGain = -0.8;
    std::vector<DelayLine> expected = lines;
    DelayLine* pair[2] = {&lines[0], &lines[1]};
    for (int block = 0; block < 30; ++block) {
      const int n = 1 + block * 70;
      const std::vector<double> left = randomSignal(gen, n, -1.0, 1.0), right = randomSignal(gen, n, -1.0, 1.0);
      std::vector<double> modLeft = randomSignal(gen, n, -1.2, 1.2), modRight(n);
      for (int i = 0; i < n; ++i) modRight[i] = std::sin(0.001 * (block * 3000 + i));
      modLeft[0] = std::numeric_limits<double>::quiet_NaN();
      std::vector<double> outLeft(n), outRight(n), wantLeft(n), wantRight(n);
      const double* mod[2] = {modLeft.data(), modRight.data()};
      const double* in[2] = {left.data(), right.data()};
      double* out[2] = {outLeft.data(), outRight.data()};
      processModulatedSideBySide(pair, n, mod, in, out);
      referenceModulated(expected[0], n, modLeft.data(), left.data(), wantLeft.data());
      referenceModulated(expected[1], n, modRight.data(), right.data(), wantRight.data());
      expectNear(outLeft, wantLeft, kSumTolerance, "left");
      expectNear(outRight, wantRight, kSumTolerance, "right");
      ASSERT_EQ(lines[0].readPos, expected[0].readPos) << block;
      ASSERT_EQ(lines[1].readPos, expected[1].readPos) << block;
    }
    for (int l = 0; l < 2; ++l) {
      EXPECT_EQ(lines[l].writeIndex, expected[l].writeIndex);
      EXPECT_EQ(lines[l].readPos, expected[l].readPos);
    }
  }
}

TEST(LinesSideBySide, WholeEffectsEqualTheirLinesSampleBySample) {
  // Chorus 8 and the reverb with every filter type, rebuilt from the reference reads: LFOs into
  // the line pairs in series, panned taps; sixteen three-stage voices summed in order.
  const Stereo input = noise(3000, 14);
  {
    auto multi = std::make_unique<MultiFx>(48000.0);
    multi->setType(MultiFx::kChorus8);
    multi->setDepth(60.0);
    multi->setRate(3.0);
    multi->setFeedback(70.0);
    auto reference = std::make_unique<MultiFx>(*multi);
    const Stereo got = run(*multi, input, 700);

    Stereo want(input.size());
    const double a = reference->mix;
    std::vector<double> chain[2] = {input.left, input.right};
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < input.size(); ++i) want.channel(c)[i] = (1.0 - a) * chain[c][i];
    }
    for (int j = 0; j < 4; ++j) {
      for (int c = 0; c < 2; ++c) {
        const int k = 2 * j + c;
        std::vector<double> mod(input.size()), next(input.size());
        for (int start = 0; start < input.size(); start += 700) {
          const int n = std::min(700, input.size() - start);
          reference->lfos[k].output.fill(0.0);
          reference->lfos[k].process(n);
          std::copy_n(reference->lfos[k].output.begin(), n, mod.begin() + start);
        }
        referenceModulated(reference->lines[k], input.size(), mod.data(), chain[c].data(), next.data());
        chain[c] = next;
      }
      for (int i = 0; i < input.size(); ++i) {
        want.left[i] += (a / 4) * (chain[0][i] * reference->panCos[j] + chain[1][i] * reference->panCos[4 + j]);
        want.right[i] += (a / 4) * (chain[0][i] * reference->panSin[j] + chain[1][i] * reference->panSin[4 + j]);
      }
    }
    expectNear(got.left, want.left, kSumTolerance, "chorus left");
    expectNear(got.right, want.right, kSumTolerance, "chorus right");
  }
  for (int filterType = 0; filterType < 3; ++filterType) {

    auto reverb = std::make_unique<ReverbFx>(48000.0);
    reverb->setSize(5.0); // first stages of 400 to 1000 samples: the echoes recirculate
    reverb->setFeedback(90.0);
    reverb->setFilterType(filterType);
    reverb->setCutoff(3000.0);
    auto expected = std::make_unique<ReverbFx>(*reverb);
    const Stereo wet = run(*reverb, input, 1000);
    Stereo dry(input.size());
    const double share = expected->mix;
    std::vector<double> mono(input.size()), s0(input.size()), s1(input.size());
    for (int i = 0; i < input.size(); ++i) {
      mono[i] = 0.5 * (input.left[i] + input.right[i]);
      dry.left[i] = (1.0 - share) * input.left[i];
      dry.right[i] = (1.0 - share) * input.right[i];
    }
    for (int v = 0; v < ReverbFx::kVoices; ++v) {
      referencePlain(expected->lines[v], input.size(), mono.data(), s1.data());
      referencePlain(expected->lines[16 + v], input.size(), s1.data(), s0.data());
      referencePlain(expected->lines[32 + v], input.size(), s0.data(), s1.data());
      for (int i = 0; i < input.size(); ++i) {
        dry.left[i] += s1[i] * (expected->panLeft[v] * share / 16);
        dry.right[i] += s1[i] * (expected->panRight[v] * share / 16);
      }
    }
    EXPECT_EQ(wet.left, dry.left) << filterType;
    EXPECT_EQ(wet.right, dry.right) << filterType;
  }
}

namespace {

// The reverb rebuilt from the reference reads: sixteen three-stage voices on the mono sum, each
// summed into both channels in voice order.
Stereo referenceReverb(ReverbFx& reverb, const Stereo& input) {
  Stereo out(input.size());
  const double share = reverb.mix;
  std::vector<double> mono(input.size()), s0(input.size()), s1(input.size());
  for (int i = 0; i < input.size(); ++i) {
    mono[i] = 0.5 * (input.left[i] + input.right[i]);
    out.left[i] = (1.0 - share) * input.left[i];
    out.right[i] = (1.0 - share) * input.right[i];
  }
  for (int v = 0; v < ReverbFx::kVoices; ++v) {
    referencePlain(reverb.lines[v], input.size(), mono.data(), s1.data());
    referencePlain(reverb.lines[16 + v], input.size(), s1.data(), s0.data());
    referencePlain(reverb.lines[32 + v], input.size(), s0.data(), s1.data());
    for (int i = 0; i < input.size(); ++i) {
      out.left[i] += s1[i] * (reverb.panLeft[v] * share / 16);
      out.right[i] += s1[i] * (reverb.panRight[v] * share / 16);
    }
  }
  return out;
}

} // namespace

TEST(LinesSideBySide, ReverbVoicesShareTheirInputFiltersOnlyWhenTheyAreEqual) {
  // The settings of the whole-effects test take the shared loop, as do the smallest size and a
  // difference in a section the filter type does not use; a voice whose input filter history or
  // design differs, a later stage read less than four samples behind its write, or a line with a
  // dry term must go back to the voices one by one. Either way the reverb equals its lines run sample by sample, in
  // blocks that end in the middle of the four-sample steps.
  struct Case {
    const char* name;
    int filterType;
    double size;
    void (*change)(ReverbFx&);
    bool shared;
  } cases[] = {
      {"low-pass", 0, 5.0, [](ReverbFx&) {}, true},
      {"high-pass", 1, 5.0, [](ReverbFx&) {}, true},
      {"band-pass", 2, 5.0, [](ReverbFx&) {}, true},
      {"smallest size", 2, 0.0, [](ReverbFx&) {}, true},
      {"unused section apart", 0, 5.0, [](ReverbFx& r) { r.lines[3].inputHighpass.y1 = 0.25; }, true},
      {"one input history apart", 0, 5.0, [](ReverbFx& r) { r.lines[9].inputLowpass.y1 = 1e-3; }, false},
      {"one high-pass history apart", 2, 5.0, [](ReverbFx& r) { r.lines[6].inputHighpass.x2 = -1e-3; }, false},
      {"one voice designed apart", 2, 5.0, [](ReverbFx& r) { r.lines[13].designFilters(2, 2500.0, 48000.0); },
       false},
      {"a later stage three samples long", 0, 5.0, [](ReverbFx& r) { r.lines[40].setDelay(3.0); }, false},
      {"a line with a dry term", 1, 5.0, [](ReverbFx& r) { r.lines[20].dryGain = 0.25; }, false},
  };
  const Stereo input = noise(3000, 15);
  for (const Case& c : cases) {
    auto reverb = std::make_unique<ReverbFx>(48000.0);
    reverb->setSize(c.size);
    reverb->setFeedback(90.0);
    reverb->setFilterType(c.filterType);
    reverb->setCutoff(3000.0);
    c.change(*reverb);
    auto expected = std::make_unique<ReverbFx>(*reverb);
    auto probe = std::make_unique<ReverbFx>(*reverb);
    std::vector<double> filtered(1), left(16, 0.0), right(16, 0.0), out0(1), out1(1);
    const double x = 0.5;
    EXPECT_EQ(processVoicesSideBySide(probe->lines.data(), ReverbFx::kVoices, 1, &x, left.data(), right.data(),
                                      filtered.data(), out0.data(), out1.data()),
              c.shared)
        << c.name;
    const Stereo got = run(*reverb, input, 333);
    const Stereo want = referenceReverb(*expected, input);
    EXPECT_EQ(got.left, want.left) << c.name;
    EXPECT_EQ(got.right, want.right) << c.name;
  }
}

