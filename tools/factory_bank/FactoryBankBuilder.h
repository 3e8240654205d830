// Builds the factory bank from readable preset definitions (see presets.txt for the format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FactoryBankBuild {
  std::vector<uint8_t> bank;        // the .fxb bytes, presets in list order
  std::vector<std::string> names;   // the presets' names in list order
  std::vector<std::string> errors;  // "line N: ..." for every definition that could not be used
};

FactoryBankBuild buildFactoryBank(const std::string& definitions);

