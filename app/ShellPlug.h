// The plug-in object behind the program's own surfaces (menu bar, Preferences, About box): the
// kit's surfaces need one, and keeping them off the synthesizer's instance leaves its redraw
// requests to its panel.
#pragma once

#include "kit/IPlugBase.h"

class ShellPlug : public IPlugBase {
public:
  ShellPlug() : IPlugBase(IPlugInfo{}) {}
  void processDoubleReplacing(double**, double**, int) override {}
};
