// A plug-in with the real parameter table and nothing behind its notification, for the
// preset-file fuzz targets.
#pragma once

#include "core/ParamIndex.h"
#include "core/ParameterTable.h"
#include "kit/IPlugBase.h"

class FuzzPlug : public IPlugBase {
public:
  FuzzPlug() : IPlugBase(info()) { declareAllParameters(*this, false); }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = param::kCount;
    i.uniqueId = fourCharCode("Vdrl");
    i.version = 0x10000;
    return i;
  }
  void processDoubleReplacing(double**, double**, int) override {}
};
