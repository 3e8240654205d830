// Writes the bundle's manifest.ttl, Ostrel.ttl and presets.ttl into the folder given, from the
// parameter table and the factory bank.
#include "lv2/OstrelBundle.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  // Exit code 2 marks a usage error, and 1 marks a failure to build or write.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <bundle folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const lv2turtle::BundleInfo bundle = ostrelBundle();
  const lv2turtle::Presets presets = ostrelPresets();
  // An empty list means the built-in bank did not decode or held no programs, so no files are
  // written.
  if (presets.names.empty()) {
    std::fprintf(stderr, "the factory bank holds no presets\n");
    return 1;
  }
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream out(folder / name);
    out << text;
    // The result is false when the file could not be opened or a write failed.
    return static_cast<bool>(out.flush());
  };
  // Writing stops at the first file that fails, and files written before it stay in place.
  if (!write("manifest.ttl", lv2turtle::manifest(bundle, presets)) ||
      !write(bundle.descriptionFile, lv2turtle::description(bundle, ostrelControlPorts())) ||
      !write(presets.file, lv2turtle::presetDescriptions(bundle, presets))) {
    std::fprintf(stderr, "could not write the Turtle files into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
