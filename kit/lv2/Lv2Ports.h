// The plug-in's LV2 ports: MIDI and time in, two audio outputs, the latency, then one control
// input for each parameter a host may automate, in index order. Parameters a host may not
// automate (the plug-in's own state, the panel's display copies) are not ports: they travel in
// the saved state.
#pragma once

#include "kit/IParam.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lv2ports {

constexpr uint32_t kEvents = 0; // atom sequence: MIDI events and the host's time position
constexpr uint32_t kOutLeft = 1;
constexpr uint32_t kOutRight = 2;
constexpr uint32_t kLatency = 3;
constexpr uint32_t kFirstControl = 4;

// One control port as the bundle declares it: the parameter it drives and that parameter's first
// declaration, whose range and mapping a host's values are read in (a parameter the plug-in
// re-declares later, an LFO rate switching to tempo divisions, takes the same position of its
// range).
struct ControlPort {
  int index = 0;
  IParam declaration;
};

// The control ports of a parameter list in its first declarations (index order).
std::vector<ControlPort> controlPorts(const std::vector<IParam>& declared);

// A symbol for each control port: the parameter's name as a C identifier, unique in the list.
std::vector<std::string> portSymbols(const std::vector<ControlPort>& ports);

} // namespace lv2ports
