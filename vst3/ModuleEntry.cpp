// The module's exported entry points: the only symbols the shared object makes visible.
#include "vst3/VandrelFactory.h"

#define OSTREL_EXPORT extern "C" __attribute__((visibility("default")))

OSTREL_EXPORT vst3::IPluginFactory* GetPluginFactory() {
  VandrelFactory& factory = VandrelFactory::instance();
  factory.addRef();
  return &factory;
}

// Linux hosts call these around loading and unloading; on the way out the factory lets go of what
// the host gave it.
OSTREL_EXPORT bool ModuleEntry(void*) { return true; }
OSTREL_EXPORT bool ModuleExit() {
  VandrelFactory::instance().setHostContext(nullptr);
  return true;
}
OSTREL_EXPORT bool InitDll() { return true; }
OSTREL_EXPORT bool ExitDll() { return true; }
