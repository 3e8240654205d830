// Writes the bundle's manifest.ttl and Ostrel.ttl into the folder given, from the parameter table.
#include "lv2/OstrelBundle.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <bundle folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const lv2turtle::BundleInfo bundle = ostrelBundle();
  std::ofstream(folder / "manifest.ttl") << lv2turtle::manifest(bundle);
  std::ofstream(folder / bundle.descriptionFile) << lv2turtle::description(bundle, ostrelControlPorts());
  std::ifstream check(folder / bundle.descriptionFile);
  if (!check) {
    std::fprintf(stderr, "could not write the Turtle files into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
