/*
 * Writes the bundle's three Turtle documents as text. The manifest names the plug-in, its optional
 * X11 panel and each preset. In the preset file, each preset's state holds one program name under
 * the program key. The description lists the four fixed ports, then one control port per entry.
 * Every document starts with the same prefix block, and shared helpers format literals, units and
 * preset URIs. Preset URIs are rebuilt from list positions in both the manifest and the preset
 * file, so both calls must get the names in the same order.
 */
#include "kit/lv2/Lv2Turtle.h"


#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace lv2turtle {

namespace {

const char* const kPrefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                              "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
                              "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
                              "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle string literal.
std::string quoted(const std::string& text) {
  // Only the double quote and the backslash are escaped; every other character, newlines included,
  // passes through unchanged.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A decimal literal (Turtle reads "1.0" as a decimal, "1" as an integer and "1e-5" as a double).
std::string decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  std::string out = text;
  while (out.size() > 1 && out.back() == '0' && out[out.size() - 2] != '.') out.pop_back();
  // Values that round to zero at six places, negative ones too, come out as "0.0" rather than
  // "-0.0".
  return out == "-0.0" ? "0.0" : out;
}

// The units vocabulary for the labels the parameters carry.
const char* unitFor(const std::string& label) {
  static const std::map<std::string, const char*> units = {
      {"%", "units:pc"}, {"Hz", "units:hz"}, {"Sec", "units:s"}, {"Semi", "units:semitone12TET"}, {"dB", "units:db"}};
  auto found = units.find(label);
  // A label outside the table gets no units:unit line at all.
  return found == units.end() ? nullptr : found->second;
}

void writeControlPort(std::ostream& out, uint32_t portIndex, const lv2ports::ControlPort& port,
                      const std::string& symbol) {
  const IParam& param = port.declaration;
  out << "  [\n    a lv2:InputPort, lv2:ControlPort ;\n";
  // portIndex is the LV2 port number (kFirstControl plus the port's position), not the parameter's
  // index.
  out << "    lv2:index " << portIndex << " ;\n";
  out << "    lv2:symbol " << quoted(symbol) << " ;\n";
  out << "    lv2:name " << quoted(param.name()) << " ;\n";
  out << "    lv2:default " << decimal(param.defaultValue()) << " ;\n";
  out << "    lv2:minimum " << decimal(param.minimum()) << " ;\n";
  out << "    lv2:maximum " << decimal(param.maximum()) << " ;\n";
  // An enumeration with fractional steps gets no integer property, so hosts treat it as
  // continuous.
  bool list = param.kind() == IParam::Kind::enumeration && param.step() >= 1.0;
  if (param.kind() == IParam::Kind::boolean)
    out << "    lv2:portProperty lv2:toggled ;\n";
  else if (list)
    out << "    lv2:portProperty lv2:integer, lv2:enumeration ;\n";
  else if (param.kind() == IParam::Kind::integer)
    out << "    lv2:portProperty lv2:integer ;\n";
  // Booleans already read as toggled, so only other kinds list their display texts as scale
  // points.
  if (param.kind() != IParam::Kind::boolean && param.displayTextCount() > 0) {
    out << "    lv2:scalePoint";
    const char* separator = " ";
    for (const auto& [value, text] : param.displayTexts()) {
      out << separator << "[ rdfs:label " << quoted(text) << " ; rdf:value " << decimal(value) << " ]";
      // The first point follows the property after one space; later points are comma-separated on
      // new indented lines.
      separator = " ,\n      ";
    }
    out << " ;\n";
  }
  if (const char* unit = unitFor(param.label())) out << "    units:unit " << unit << " ;\n";
  // Turtle allows the trailing semicolon before the closing bracket.
  out << "  ]";
}

// Each preset's URI: the plug-in's, with its place in the list.
std::string presetUri(const BundleInfo& bundle, size_t k) {
  char suffix[32];
  // Numbering starts at one and pads to three digits: k = 0 gives "#preset-001", and k = 1234
  // gives "#preset-1235".
  std::snprintf(suffix, sizeof suffix, "#preset-%03zu", k + 1);
  return bundle.pluginUri + suffix;
}

void writePresetHead(std::ostream& out, const BundleInfo& bundle, const Presets& presets, size_t k) {
  // Leaves the statement open after a semicolon, so each caller adds its last property and the
  // closing period.
  out << "\n<" << presetUri(bundle, k) << ">\n  a pset:Preset ;\n";
  out << "  lv2:appliesTo <" << bundle.pluginUri << "> ;\n";
  out << "  rdfs:label " << quoted(presets.names[k]) << " ;\n";
}

} // namespace

std::string manifest(const BundleInfo& bundle, const Presets& presets) {
  std::ostringstream out;
  out << kPrefixes;
  out << "<" << bundle.pluginUri << ">\n  a lv2:Plugin, lv2:InstrumentPlugin ;\n";
  out << "  lv2:binary <" << bundle.binary << "> ;\n";
  out << "  rdfs:seeAlso <" << bundle.descriptionFile << "> .\n";
  if (!bundle.uiUri.empty()) {
    out << "\n<" << bundle.uiUri << ">\n  a ui:X11UI ;\n";
    out << "  ui:binary <" << bundle.uiBinary << "> ;\n";
    out << "  rdfs:seeAlso <" << bundle.descriptionFile << "> .\n";
  }
  for (size_t k = 0; k < presets.names.size(); ++k) {
    writePresetHead(out, bundle, presets, k);
    // The manifest only points at the preset file; the state each preset holds is written there.
    out << "  rdfs:seeAlso <" << presets.file << "> .\n";
  }
  return out.str();
}

std::string presetDescriptions(const BundleInfo& bundle, const Presets& presets) {
  std::ostringstream out;
  out << kPrefixes;
  // Declares the program key as a property once, before the presets that use it.
  out << "<" << presets.programKey << ">\n  a rdf:Property ;\n  rdfs:label \"program\" ;\n"
      << "  rdfs:comment \"The name of the program a preset selects.\" .\n";
  for (size_t k = 0; k < presets.names.size(); ++k) {
    writePresetHead(out, bundle, presets, k);
    // The preset's state holds one property: the program's name as a string literal.
    out << "  state:state [ <" << presets.programKey << "> " << quoted(presets.names[k]) << " ] .\n";
  }
  return out.str();
}

std::string description(const BundleInfo& bundle, const std::vector<lv2ports::ControlPort>& ports) {
  // Symbols are made from the same list in the same order, so symbols[k] belongs to ports[k].
  const std::vector<std::string> symbols = lv2ports::portSymbols(ports);
  std::ostringstream out;
  out << kPrefixes;
  out << "<" << bundle.pluginUri << ">\n  a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n";
  out << "  doap:name " << quoted(bundle.name) << " ;\n";
  out << "  doap:maintainer [ foaf:name " << quoted(bundle.maker) << " ; foaf:homepage <" << bundle.makerHomepage
      << "> ] ;\n";
  out << "  lv2:minorVersion " << bundle.minorVersion << " ;\n  lv2:microVersion " << bundle.microVersion << " ;\n";
  out << "  lv2:requiredFeature urid:map ;\n  lv2:optionalFeature lv2:hardRTCapable ;\n";
  out << "  lv2:extensionData state:interface ;\n";
  if (!bundle.uiUri.empty()) out << "  ui:ui <" << bundle.uiUri << "> ;\n";
  out << "  lv2:port\n";
  out << "  [\n    a lv2:InputPort, atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
         "    atom:supports midi:MidiEvent, time:Position ;\n    lv2:designation lv2:control ;\n"
      << "    lv2:index " << lv2ports::kEvents << " ;\n    lv2:symbol \"events\" ;\n    lv2:name \"Events\" ;\n  ] ,\n";
  out << "  [\n    a lv2:OutputPort, lv2:AudioPort ;\n    lv2:index " << lv2ports::kOutLeft
      << " ;\n    lv2:symbol \"out_left\" ;\n    lv2:name \"Output Left\" ;\n  ] ,\n";
  out << "  [\n    a lv2:OutputPort, lv2:AudioPort ;\n    lv2:index " << lv2ports::kOutRight
      << " ;\n    lv2:symbol \"out_right\" ;\n    lv2:name \"Output Right\" ;\n  ] ,\n";
  out << "  [\n    a lv2:OutputPort, lv2:ControlPort ;\n    lv2:index " << lv2ports::kLatency
      << " ;\n    lv2:symbol \"latency\" ;\n    lv2:name \"Latency\" ;\n    lv2:designation lv2:latency ;\n"
         "    lv2:portProperty lv2:reportsLatency, lv2:integer ;\n    lv2:minimum 0 ;\n    lv2:maximum 192000 ;\n"
         "    units:unit units:frame ;\n  ]";
  // A comma comes before each control port, which also closes the latency port's bracket; the
  // final period ends the whole plug-in statement.
  for (size_t k = 0; k < ports.size(); ++k) {
    out << " ,\n";
    writeControlPort(out, lv2ports::kFirstControl + static_cast<uint32_t>(k), ports[k], symbols[k]);
  }
  out << " .\n";
  if (!bundle.uiUri.empty()) {
    out << "\n<" << bundle.uiUri << ">\n  a ui:X11UI ;\n";
    // The panel is the plug-in's own: it reaches it through the instance and lives in the host's
    // window.
    out << "  lv2:requiredFeature ui:idleInterface, ui:parent, <http://lv2plug.in/ns/ext/instance-access> ;\n";
    // ui:resize is optional: without it the panel never reports a size change.
    out << "  lv2:optionalFeature ui:resize ;\n";
    out << "  lv2:extensionData ui:idleInterface .\n";
  }
  return out.str();
}

} // namespace lv2turtle
