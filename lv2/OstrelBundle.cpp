#include "lv2/OstrelBundle.h"

#include "common/ParamIndex.h"
#include "core/ParameterTable.h"
#include "kit/lv2/IPlugLV2.h"
#include "presets/BankFile.h"
#include "presets/FactoryBank.h"

lv2turtle::BundleInfo ostrelBundle() {
  lv2turtle::BundleInfo bundle;
  bundle.pluginUri = "https://www.quentra.com/plugins/ostrel";
  bundle.binary = "Ostrel.so";
  // The panel draws the instance's own surface, so it lives in the same object.
  bundle.uiUri = "https://www.quentra.com/plugins/ostrel#panel";
  bundle.uiBinary = "Ostrel.so";
  bundle.descriptionFile = "Ostrel.ttl";
  bundle.name = "Ostrel";
  bundle.maker = "Quentra Ltd.";
  bundle.makerHomepage = "https://www.quentra.com";
  bundle.minorVersion = 0;
  bundle.microVersion = 0;
  return bundle;
}

std::vector<lv2ports::ControlPort> ostrelControlPorts() {
  // "Live Mode" takes its default from the settings; it is the plug-in's own state, not a port.
  std::vector<IParam> declared(param::kCount);
  for (const ParamRow& row : parameterTable(false)) declareParameter(declared[row.index], row);
  return lv2ports::controlPorts(declared);
}

lv2turtle::Presets ostrelPresets() {
  lv2turtle::Presets presets;
  presets.file = "presets.ttl";
  presets.programKey = IPlugLV2::programKeyUri();
  std::span<const uint8_t> bank = factoryBankBytes();
  if (auto decoded = bankfile::decodeBank(bank.data(), bank.size(), fourCharCode("Vdrl"), param::kCount))
    for (const Preset& preset : *decoded) presets.names.push_back(preset.name);
  return presets;
}
