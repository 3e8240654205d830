// The MIDI matrix's two name tables of fixed 20-character entries: its 53 destinations and 124
// sources. The MIDI matrix parameters take their names from them.
#pragma once

#include <array>

namespace midimatrix {

constexpr int kDestinationCount = 53;
constexpr int kSourceCount = 124;
constexpr int kNameLength = 20;
using Name = std::array<char, kNameLength>;

// At most 19 characters are copied, so the last element stays 0 and every name ends in a
// terminator; longer text is cut off.
constexpr Name name(const char* text) {
  Name n{};
  for (int i = 0; i < kNameLength - 1 && text[i]; ++i) n[i] = text[i];
  return n;
}

// The order follows the Destination enum: for example, index 45 (kAmp) is "Amp" and index 27
// (kLfo1Freq) is "LFO 1 Freq".
constexpr std::array<Name, kDestinationCount> kDestinationNames = {
    name("VCO 1 Pitch"), name("VCO 1 Vol"),  name("VCO 2 Pitch"), name("VCO 2 Vol"),  name("VCO 3 Pitch"),
    name("VCO 3 Vol"),   name("VCO 1 Pos"),  name("Env 1 A"),     name("Env 1 D"),    name("Env 1 S"),
    name("Env 1 R"),     name("Env 1 Amt"),  name("Env 2 A"),     name("Env 2 D"),    name("Env 2 S"),
    name("Env 2 R"),     name("Env 2 Amt"),  name("Env 3 A"),     name("Env 3 D"),    name("Env 3 S"),
    name("Env 3 R"),     name("Env 3 Amt"),  name("Env 4 A"),     name("Env 4 D"),    name("Env 4 S"),
    name("Env 4 R"),     name("Env 4 Amt"),  name("LFO 1 Freq"),  name("LFO 1 Gain"), name("LFO 2 Freq"),
    name("LFO 2 Gain"),  name("LFO 3 Freq"), name("LFO 3 Gain"),  name("LFO 4 Freq"), name("LFO 4 Gain"),
    name("Filt Freq"),   name("Filt Res"),   name("Filt A"),      name("Filt D"),     name("Filt S"),
    name("Filt R"),      name("Filt Amt"),   name("M. FX Mix"),   name("Delay Mix"),  name("Reverb Mix"),
    name("Amp"),         name("Amp A"),      name("Amp D"),       name("Amp S"),      name("Amp R"),
    name("Amp Amt"),     name("M. Pitch"),   name("Gl. Time"),
};

// 0 "None", 1 "P. Bend", 2 "Velocity", 3 "A-touch", then "CC 0" to "CC 119".
constexpr std::array<Name, kSourceCount> makeSourceNames() {
  std::array<Name, kSourceCount> names{};
  names[0] = name("None");
  names[1] = name("P. Bend");
  names[2] = name("Velocity");
  names[3] = name("A-touch");
  // The 120 controller names fill indices 4 to 123, the same index that
  // MidiMatrix::controller(number) gives.
  for (int cc = 0; cc < 120; ++cc) {
    Name n = name("CC ");
    int pos = 3;
    // Digits go after the "CC " prefix at position 3, with leading zeros dropped. For cc 105 the
    // digits are '1', '0' and '5'; for cc 42 they are '4' and '2'; for cc 7 only '7'. The
    // characters that follow stay 0 from name().
    if (cc >= 100) n[pos++] = char('0' + cc / 100);
    if (cc >= 10) n[pos++] = char('0' + cc / 10 % 10);
    n[pos] = char('0' + cc % 10);
    names[4 + cc] = n;
  }
  return names;
}
// The table is built once at compile time through the constexpr function.
constexpr std::array<Name, kSourceCount> kSourceNames = makeSourceNames();

} // namespace midimatrix
