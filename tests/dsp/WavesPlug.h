// A plug-in with the real parameter table whose partial handler is the one under test.
#pragma once

#include "common/ParamIndex.h"
#include "core/OscillatorWavesHandlers.h"
#include "core/ParameterTable.h"
#include "kit/IPlugBase.h"

class WavesPlug : public IPlugBase {
public:
  explicit WavesPlug(WaveTablePort& port) : IPlugBase(info()), handlers(*this, waves, port) {
    declareAllParameters(*this, false);
  }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = 474;
    return i;
  }
  void onParamChange(int index) override {
    if (index >= param::kPartialBase && index < param::kMidiMatrixBase) handlers.partialChanged(index, poly);
  }
  void processDoubleReplacing(double**, double**, int) override {}

  bool poly = false;
  OscillatorWaves waves;
  OscillatorWavesHandlers handlers;
};
