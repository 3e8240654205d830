// Feeds arbitrary bytes to the bank reader and recalls whatever it accepted.
#include "presets/PresetBank.h"
#include "tools/factory_bank/ParameterSheet.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The plug is static, so parameter values recalled for one input stay in place for the next
  // input.
  static ParameterSheet plug;
  PresetBank bank(plug);
  bank.loadBank(data, size);
  // Each abort marks a broken rule on the bank: at most 1024 presets, names of at most 27
  // characters, and one value per parameter.
  if (bank.count() > 1024) std::abort();
  for (int k = 0; k < bank.count(); ++k) {
    if (bank.name(k).size() > 27 || bank.values(k).size() != size_t(param::kCount)) std::abort();
  }
  bank.nextPreset();
  for (int i = 0; i < param::kCount; ++i)
    if (!std::isfinite(plug.getParam(i)->value())) std::abort();
  return 0;
}
