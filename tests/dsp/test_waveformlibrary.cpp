/*
 * Checks the built-in waveform library: its 256 names and their order, that each entry's 64
 * partial amplitudes lie between 0 and exactly 1, the first partials of four measured entries, and
 * whether a few entries' spectra fit their names.
 */
#include "dsp/WaveformLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Families are listed in library order; a first of 0 marks a single entry named by its bare stem,
// and the others are numbered with two digits, such as "Bell 15" (Bell 14 is absent).
std::vector<std::string> expectedNames() {
  struct Family { const char* stem; int first, last; };
  const Family families[] = {
      {"Basic", 1, 25}, {"Bass", 1, 21}, {"Bell", 1, 13}, {"Bell", 15, 19}, {"Bssn", 1, 3}, {"Buzz", 1, 17},
      {"Clarinet", 1, 5}, {"Clav", 1, 3}, {"Cln Gtr", 1, 10}, {"Conga", 1, 2}, {"Cowbell", 1, 2},
      {"Dst Gtr", 1, 8}, {"EP", 1, 7}, {"Female a", 0, 0}, {"Female e", 0, 0}, {"Female o", 0, 0},
      {"Female u", 0, 0}, {"Flute", 1, 6}, {"Growl", 1, 4}, {"Hollow", 1, 11}, {"Horn", 1, 6},
      {"Kick Bass", 1, 2}, {"Male a", 0, 0}, {"Male e", 0, 0}, {"Male m", 0, 0}, {"Male o", 0, 0},
      {"Male u", 0, 0}, {"Male z", 0, 0}, {"Oboe", 1, 2}, {"Organ", 1, 21}, {"Piano", 1, 8}, {"Saw", 1, 3},
      {"Sax", 1, 2}, {"Sine", 1, 2}, {"Square", 1, 3}, {"String", 1, 17}, {"Sync", 1, 11}, {"Triangle", 1, 2},
      {"Trombone", 1, 3}, {"Trumpet", 1, 4}, {"Tuba", 1, 3}, {"Vibes", 1, 1}, {"Vox", 1, 13}, {"Xy", 1, 1}};
  std::vector<std::string> names;
  for (const Family& f : families) {
    if (f.first == 0) names.push_back(f.stem);
    // The f.first test keeps bare-stem families from also producing numbered names.
    for (int n = f.first; f.first && n <= f.last; ++n) {
      char text[32];
      std::snprintf(text, sizeof text, "%s %02d", f.stem, n);
      names.push_back(text);
    }
  }
  return names;
}

// Throws with the name, so a misspelt name fails the test and shows which one.
const WaveformEntry& entry(const char* name) {
  for (const WaveformEntry& e : waveformLibrary())
    if (name == std::string(e.name)) return e;
  throw std::runtime_error(name);
}

double db(double a) { return 20 * std::log10(a); }

} // namespace

TEST(WaveformLibrary, NamesAndOrder) {
  std::vector<std::string> names = expectedNames();
  ASSERT_EQ(names.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(waveformLibrary()[i].name, names[i]) << i;
    // Byte 24 of every name must be a terminator.
    EXPECT_EQ(waveformLibrary()[i].name[24], '\0');
  }
  // 121 entries come before "Female a": the families from Basic to EP hold 25 + 21 + 13 + 5 + 3 +
  // 17 + 5 + 3 + 10 + 2 + 2 + 8 + 7.
  EXPECT_EQ(std::string(waveformLibrary()[121].name), "Female a");
  EXPECT_EQ(std::string(waveformLibrary()[255].name), "Xy 01");
}

TEST(WaveformLibrary, EveryEntryIsNormalisedToExactlyOne) {
  for (const WaveformEntry& e : waveformLibrary()) {
    // Exactly 1.0, not just close: the loudest partial of each entry is the reference.
    EXPECT_EQ(*std::max_element(e.amplitudes, e.amplitudes + 64), 1.0) << e.name;
    EXPECT_GE(*std::min_element(e.amplitudes, e.amplitudes + 64), 0.0) << e.name;
  }
}

TEST(WaveformLibrary, MeasuredClassicsStartAsGiven) {
  struct Row { const char* name; std::vector<double> first; };
  for (const Row& r : {Row{"Saw 01", {1.0, 0.5015, 0.3337, 0.2493, 0.1986}},
                       Row{"Square 01", {1.0, 0.0021, 0.3364, 0.0033, 0.1989}},
                       Row{"Sine 01", {1.0, 0.1371, 0.0612, 0.0239}},
                       Row{"Triangle 01", {1.0, 0.0002, 0.0274, 0.0003, 0.0222}}}) {
    // A tolerance of 0.00005 is half a step in the fourth decimal place of the given values.
    for (size_t k = 0; k < r.first.size(); ++k)
      EXPECT_NEAR(entry(r.name).amplitudes[k], r.first[k], 0.00005) << r.name << " partial " << k + 1;
  }
}

// A few entries judged by what their names promise.
TEST(WaveformLibrary, EntriesSoundLikeTheirNames) {
  // Saws fall near 1/k; squares and clarinets are odd-heavy.
  for (int k = 1; k <= 16; ++k) EXPECT_NEAR(db(entry("Saw 01").amplitudes[k - 1] * k), 0.0, 1.5) << k;
  // Each even partial must lie at least 15 dB below the odd partial just beneath it.
  for (const char* name : {"Square 01", "Clarinet 01"})
    for (int k = 2; k <= 10; k += 2)
      EXPECT_LT(db(entry(name).amplitudes[k - 1]), db(entry(name).amplitudes[k - 2]) - 15) << name << k;
  // Vowels: the strongest partial lies at the first formant for a male voice at 110 Hz ("a" near
  // 730 Hz: partial 7) and a female voice at 220 Hz ("a" near 850 Hz: partial 4); "u" is dark.
  auto strongest = [](const char* name) {
    // Returns a partial number counted from 1.
    const double* a = entry(name).amplitudes;
    return static_cast<int>(std::max_element(a, a + 64) - a) + 1;
  };
  EXPECT_NEAR(strongest("Male a"), 7, 1);
  EXPECT_NEAR(strongest("Female a"), 4, 0);
  EXPECT_LE(strongest("Male u"), 3);
  // Male e has its second formant near 1840 Hz: partials 16-17 stand above their neighbours at 12.
  EXPECT_GT(entry("Male e").amplitudes[16], 2 * entry("Male e").amplitudes[11]);
  // Organ 01 (888000000): the 16', 5 1/3' and 8' drawbars only.
  for (int k = 1; k <= 64; ++k)
    EXPECT_EQ(entry("Organ 01").amplitudes[k - 1] > 0.01, k <= 3) << k;
  // Bells are dense in their upper partials.
  int audible = 0;
  // Counts partials 17 to 64 above 0.01 (-40 dB); more than 30 of those 48 must be heard.
  for (int k = 17; k <= 64; ++k) audible += entry("Bell 19").amplitudes[k - 1] > 0.01;
  EXPECT_GT(audible, 30);
}
