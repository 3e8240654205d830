// The plug-in's parameters as it declares them, with nothing behind the notification: the sheet
// the factory-bank tool fills, and what preset tests and fuzz targets load files into.
#pragma once

#include "common/ParamIndex.h"
#include "core/ParameterTable.h"
#include "kit/IPlugBase.h"

class ParameterSheet : public IPlugBase {
public:
  ParameterSheet() : IPlugBase(info()) { declareAllParameters(*this, false); }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = param::kCount;
    i.uniqueId = fourCharCode("Vdrl");
    i.version = 0x10000;
    return i;
  }
  void processDoubleReplacing(double**, double**, int) override {}
};
