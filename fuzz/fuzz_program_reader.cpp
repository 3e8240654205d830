// Feeds arbitrary bytes to the program-file reader, which applies what it accepts.
#include "core/ParamIndex.h"
#include "core/ParameterTable.h"
#include "kit/IPlugBase.h"
#include "kit/IProgramFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
class Plug : public IPlugBase {
public:
  Plug() : IPlugBase(info()) { declareAllParameters(*this, false); }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = param::kCount;
    i.uniqueId = fourCharCode("Vdrl");
    i.version = 0x10000;
    return i;
  }
  void processDoubleReplacing(double**, double**, int) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Plug plug;
  applyProgramFile(plug, std::vector<uint8_t>(data, data + size));
  if (plug.programName().size() > 27) std::abort();
  for (int i = 0; i < param::kCount; ++i)
    if (!std::isfinite(plug.getParam(i)->value())) std::abort();
  return 0;
}
