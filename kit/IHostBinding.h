// What a host binding (standalone shell, VST3 module, headless test host) answers for the plug-in
// and what the plug-in tells it. The defaults are those of a host that reports nothing.
#pragma once

#include "kit/ITimeInfo.h"

class IHostBinding {
public:
  virtual ~IHostBinding() = default;

  // Fills what the host knows; leaves the rest of the record untouched.
  virtual void getTime(ITimeInfo& info) {}
  virtual double getTempo() { return 120.0; }
  virtual bool isRenderingOffline() { return false; }
  // A plug-in host starts recordings with its transport; the standalone program at once.
  virtual bool recordsWithTransport() { return false; }

  virtual void beginInformHostOfParamChange(int index) {}
  virtual void informHostOfParamChange(int index, double normalized) {}
  virtual void endInformHostOfParamChange(int index) {}
  // Every parameter may have changed at once (a program was recalled or loaded).
  virtual void informHostOfProgramChange() {}
  // The plug-in's program list changed: names, order or count.
  virtual void informHostOfProgramListChange() {}
  virtual void latencyChanged(int samples) {}
};
