// The panel's exported entry point, lv2ui_descriptor, and the UI functions behind it.
#include "kit/lv2/IPlugLV2.h"
#include "kit/lv2/IPlugLV2Ui.h"
#include "lv2/OstrelBundle.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Walks the null-terminated feature array, tolerating a null array, and returns the data of the
// first feature with that URI, or null.
const void* feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
  return nullptr;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  // The instance-access data is the handle of the running instance, the IPlugLV2 that the
  // plug-in's instantiate returned, so the panel works on the live object.
  auto* instance = static_cast<IPlugLV2*>(const_cast<void*>(feature(features, LV2_INSTANCE_ACCESS_URI)));
  const void* parent = feature(features, LV2_UI__parent);
  // A handle belonging to another plug-in's URI would be cast to the wrong type, so the panel is
  // refused along with a missing instance or parent.
  if (!instance || !parent || !pluginUri || ostrelBundle().pluginUri != pluginUri) {
    std::fprintf(stderr, "Ostrel: the panel needs the plug-in's instance and a parent window\n");
    return nullptr;
  }
  // The resize feature is optional and arrives as null when the host does not offer it.
  auto ui = IPlugLV2Ui::open(*instance, reinterpret_cast<unsigned long>(parent), write, controller,
                             static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize)));
  if (!ui) return nullptr;
  if (widget) *widget = reinterpret_cast<LV2UI_Widget>(ui->windowId());
  // The host owns the panel from here on; cleanup deletes it.
  return ui.release();
}

void cleanup(LV2UI_Handle handle) { delete static_cast<IPlugLV2Ui*>(handle); }

// The panel reads the plug-in's values itself at each redraw.
void portEvent(LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}

// The panel's idle result goes straight to the host, where non-zero means the panel has closed.
int idle(LV2UI_Handle handle) { return static_cast<IPlugLV2Ui*>(handle)->idle(); }

const void* extensionData(const char* uri) {
  static const LV2UI_Idle_Interface idleInterface = {idle};
  // The idle interface is the only extension offered.
  return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  // The string is static, so the c_str pointer in the descriptor stays valid for the program's
  // life.
  static const std::string uri = ostrelBundle().uiUri;
  static const LV2UI_Descriptor descriptor = {uri.c_str(), instantiate, cleanup, portEvent, extensionData};
  // Only index 0 is a UI; null ends the host's enumeration.
  return index == 0 ? &descriptor : nullptr;
}
