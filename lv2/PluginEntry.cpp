// The plug-in's one exported entry point, lv2_descriptor, and the instance functions behind it.
#include "core/Vandrel.h"
#include "editor/BuildEditor.h"
#include "kit/lv2/IPlugLV2.h"
#include "lv2/OstrelBundle.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// The string is static, so the descriptor's URI pointer stays valid for the program's life.
const std::string& pluginUri() {
  static const std::string uri = ostrelBundle().pluginUri;
  return uri;
}

// The ports are the same for every instance: read from the table once.
const std::vector<lv2ports::ControlPort>& controlPorts() {
  static const std::vector<lv2ports::ControlPort> ports = ostrelControlPorts();
  return ports;
}

// The same null-terminated feature scan as the panel's, looking only for the URID map.
const LV2_URID_Map* findMap(const LV2_Feature* const* features) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) return static_cast<const LV2_URID_Map*>(features[i]->data);
  return nullptr;
}

// A plug-in that cannot be made (its shared block cannot be opened, for example) is a failed
// instantiation for the host, never an exception through the host's frames.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
  const LV2_URID_Map* map = findMap(features);
  // Writing the test as !(rate > 0.0) also rejects a NaN rate.
  if (!map || !(rate > 0.0)) {
    std::fprintf(stderr, "Ostrel: the host offers no URID map or no sample rate\n");
    return nullptr;
  }
  try {
    auto plug = std::make_unique<Vandrel>();
    attachEditor(*plug);
    plug->setSampleRate(rate);
    // The Vandrel moves into the IPlugLV2. Every instance shares the same port list.
    return new IPlugLV2(std::move(plug), controlPorts(), *map);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Ostrel: the plug-in could not be created: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Ostrel: the plug-in could not be created\n");
  }
  // This is reached only after one of the handlers has caught an exception.
  return nullptr;
}

IPlugLV2& binding(LV2_Handle handle) { return *static_cast<IPlugLV2*>(handle); }

void connectPort(LV2_Handle handle, uint32_t port, void* data) { binding(handle).connectPort(port, data); }
// Nothing needs doing on activate.
void activate(LV2_Handle) {}
void run(LV2_Handle handle, uint32_t frames) { binding(handle).run(frames); }
// Nothing needs doing on deactivate.
void deactivate(LV2_Handle) {}
// This matches the new in instantiate.
void cleanup(LV2_Handle handle) { delete static_cast<IPlugLV2*>(handle); }

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
  return binding(handle).save(store, state);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const*) {
  return binding(handle).restore(retrieve, state);
}

const void* extensionData(const char* uri) {
  static const LV2_State_Interface state = {save, restore};
  // The state interface is the only extension offered; it lets the host save and restore the
  // instance.
  return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  static const LV2_Descriptor descriptor = {pluginUri().c_str(), instantiate, connectPort, activate, run,
                                            deactivate, cleanup, extensionData};
  // Only index 0 is a plug-in; null ends the host's enumeration.
  return index == 0 ? &descriptor : nullptr;
}
