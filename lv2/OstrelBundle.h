// What the bundle declares: the plug-in's URIs and files, and its control ports from the
// parameter table.
#pragma once

#include "kit/lv2/Lv2Ports.h"
#include "kit/lv2/Lv2Turtle.h"

#include <vector>

lv2turtle::BundleInfo ostrelBundle();

// The factory bank's programs as the bundle's presets.
lv2turtle::Presets ostrelPresets();

// The ports of the parameters in the table's declarations.
std::vector<lv2ports::ControlPort> ostrelControlPorts();
