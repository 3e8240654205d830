// Feeds arbitrary bytes to the program-file reader, which applies what it accepts.
#include "kit/IProgramFile.h"
#include "tools/factory_bank/ParameterSheet.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ParameterSheet plug;
  applyProgramFile(plug, std::vector<uint8_t>(data, data + size));
  if (plug.programName().size() > 27) std::abort();
  for (int i = 0; i < param::kCount; ++i)
    if (!std::isfinite(plug.getParam(i)->value())) std::abort();
  return 0;
}
