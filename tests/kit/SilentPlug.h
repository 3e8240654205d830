// A plug-in with one parameter and no sound, for tests of the kit's surface and dialogs.
#pragma once

#include "kit/IPlugBase.h"

class SilentPlug : public IPlugBase {
public:
  SilentPlug() : IPlugBase(info()) {}
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = 1;
    i.name = "Test";
    return i;
  }
  void processDoubleReplacing(double**, double**, int) override {}
};
