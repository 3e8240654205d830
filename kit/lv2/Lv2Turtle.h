// The bundle's Turtle files, written from the plug-in's parameter declarations: the manifest a
// host reads first, and the plug-in's description with its ports and its panel.
#pragma once

#include "kit/lv2/Lv2Ports.h"

#include <string>
#include <vector>

namespace lv2turtle {

struct BundleInfo {
  std::string pluginUri;
  std::string uiUri;         // empty: the bundle has no panel
  std::string binary;        // the plug-in's shared object, relative to the bundle
  std::string uiBinary;      // the panel's shared object (it may be the plug-in's)
  std::string descriptionFile; // the plug-in's Turtle file
  std::string name;
  std::string maker;
  std::string makerHomepage;
  int minorVersion = 0;
  int microVersion = 0;
};

// The bundle's presets: each selects one of the plug-in's programs by name.
struct Presets {
  std::string file;       // the presets' Turtle file, relative to the bundle
  std::string programKey; // the state property that holds the name
  std::vector<std::string> names;
};

std::string manifest(const BundleInfo& bundle, const Presets& presets);
std::string presetDescriptions(const BundleInfo& bundle, const Presets& presets);

std::string description(const BundleInfo& bundle, const std::vector<lv2ports::ControlPort>& ports);

} // namespace lv2turtle
