/*
 * Picks the parameters that become LV2 control ports and turns their names into port symbols.
 */
#include "kit/lv2/Lv2Ports.h"


#include <cctype>
#include <set>

namespace lv2ports {

std::vector<ControlPort> controlPorts(const std::vector<IParam>& declared) {
  std::vector<ControlPort> ports;
  for (int i = 0; i < static_cast<int>(declared.size()); ++i) {
    const IParam& param = declared[i];
    if (param.kind() == IParam::Kind::none || !param.automatable()) continue;
    ports.push_back({i, param});
  }
  return ports;
}

std::vector<std::string> portSymbols(const std::vector<ControlPort>& ports) {
  std::vector<std::string> symbols;
  std::set<std::string> used = {"events", "out_left", "out_right", "latency"};
  for (const ControlPort& port : ports) {
    std::string symbol;
    for (char c : port.declaration.name()) {
      unsigned char u = static_cast<unsigned char>(c);
      if (std::isalnum(u))
        symbol += static_cast<char>(std::tolower(u));
      else if (!symbol.empty() && symbol.back() != '_')
        symbol += '_';
    }
    while (!symbol.empty() && symbol.back() == '_') symbol.pop_back();
    // A name like "Filter Cutoff (Hz)" becomes "filter_cutoff_hz", "2nd Osc" becomes "p_2nd_osc",
    // and a name with no letters or digits becomes "p_".
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) symbol = "p_" + symbol;
    // A symbol already taken, the four fixed ports' included, gets the parameter index appended: a
    // second "level" at index 7 becomes "level_7".
    if (used.count(symbol)) symbol += "_" + std::to_string(port.index);
    used.insert(symbol);
    symbols.push_back(symbol);
  }
  return symbols;
}

} // namespace lv2ports
