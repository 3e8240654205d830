#include "lv2/OstrelBundle.h"

#include "common/ParamIndex.h"
#include "core/ParameterTable.h"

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
