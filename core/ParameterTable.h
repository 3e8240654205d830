// The 474 parameter declarations as data: one row per index. The plug-in declares from it, and
// the VST3 parameter list and presets read it.
#pragma once

#include "kit/IParam.h"

#include <string>
#include <utility>
#include <vector>

class IPlugBase;

struct ParamRow {
  int index = 0;
  std::string name;
  IParam::Kind kind = IParam::Kind::none;
  double minimum = 0.0;
  double maximum = 1.0;
  double defaultValue = 0.0;
  double step = 1.0;
  double shape = 1.0;
  std::string label;
  std::vector<std::pair<int, std::string>> texts;
  bool automatable = true;
};

// The rows in index order; "Live Mode" takes its default from the live-mode flag.
std::vector<ParamRow> parameterTable(bool liveMode);

// Declares one row on a parameter object with the kit's declaration operations.
void declareParameter(IParam& param, const ParamRow& row);

// Declares every parameter of the plug-in in the group order of construction (master,
// performance and editor state, oscillators, envelopes, LFOs, filter, routing, effects, partials,
// MIDI matrix); index 472 stays undeclared.
void declareAllParameters(IPlugBase& plug, bool liveMode);

// The two forms of an LFO's rate: Hz (sync off) and the twelve tempo divisions (sync on).
void declareLfoRate(IParam& param, int lfo, bool synced);
// The same two forms of "LFO Freq. Display".
void declareLfoFreqDisplay(IParam& param, bool synced);

// The twelve tempo division texts shared by "Delay Length" and synced LFO rates.
extern const char* const kTempoDivisionTexts[12];
