// make_factory_bank DEFINITIONS OUTPUT: writes the factory bank built from the preset definitions.
// Run from the source tree:
//   build/release/tools/make_factory_bank tools/factory_bank/presets.txt "resources/Factory Bank.fxb"
#include "kit/IFileBytes.h"
#include "tools/factory_bank/FactoryBankBuilder.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DEFINITIONS OUTPUT.fxb\n", argv[0]);
    return 2;
  }
  auto text = readFileBytes(argv[1], 16 << 20);
  if (!text) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  FactoryBankBuild build = buildFactoryBank(std::string(text->begin(), text->end()));
  for (const std::string& error : build.errors) std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
  if (!build.errors.empty()) return 1;
  if (!writeFileBytes(argv[2], build.bank, true)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu presets written to %s\n", build.names.size(), argv[2]);
  return 0;
}
