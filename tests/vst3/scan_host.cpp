// A host's plug-in scan in a process of its own, for the two-process tests: loads the built bundle
// the way a host does and, as many times as asked, creates an instance, lists its parameters with
// their texts, activates and deactivates it and destroys it. Exits 0 when every step answered.
//   scan_host BINARY COUNT
#include "VstTestHost.h"

#include "kit/vst3/VstFactory.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

using namespace testhost;

namespace {

template <class T> T* query(FUnknown* unknown) {
  void* obj = nullptr;
  return unknown->queryInterface(T::iid.bytes, &obj) == kResultOk ? static_cast<T*>(obj) : nullptr;
}

// One instance from creation to release; false at the first step that did not answer.
bool scanOnce(IPluginFactory* factory, const char* classId, int& parameters) {
  RunLoop loop;
  HostContext context(loop);
  void* obj = nullptr;
  if (factory->createInstance(classId, IComponent::iid.bytes, &obj) != kResultOk || !obj) return false;
  auto* component = static_cast<IComponent*>(obj);
  bool ok = component->initialize(&context) == kResultOk;
  auto* controller = query<IEditController>(component);
  auto* processor = query<IAudioProcessor>(component);
  ok = ok && controller && processor && controller->initialize(&context) == kResultOk;
  if (ok) {
    parameters = controller->getParameterCount();
    for (int32_t i = 0; i < parameters && ok; ++i) {
      ParameterInfo info{};
      String128 valueText{};
      ok = controller->getParameterInfo(i, &info) == kResultTrue &&
           controller->getParamStringByValue(info.id, info.defaultNormalizedValue, valueText) == kResultTrue;
    }
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ok = ok && processor->setupProcessing(&setup) == kResultOk && component->setActive(true) == kResultOk &&
         component->setActive(false) == kResultOk;
    controller->terminate();
  }
  component->terminate();
  if (processor) processor->release();
  if (controller) controller->release();
  component->release();
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scan_host BINARY COUNT\n");
    return 2;
  }
  void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<bool (*)(void*)>(::dlsym(module, "ModuleEntry"));
  auto exit = reinterpret_cast<bool (*)()>(::dlsym(module, "ModuleExit"));
  auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(::dlsym(module, "GetPluginFactory"));
  if (!entry || !exit || !getFactory || !entry(module)) return 1;
  IPluginFactory* factory = getFactory();
  PClassInfo info{};
  if (!factory || factory->getClassInfo(0, &info) != kResultOk) return 1;
  const int count = std::atoi(argv[2]);
  int scanned = 0;
  for (int i = 0; i < count; ++i) {
    int parameters = 0;
    if (!scanOnce(factory, info.cid, parameters)) break;
    std::printf("instance %d: %d parameters\n", i + 1, parameters);
    ++scanned;
  }
  factory->release();
  const bool left = exit();
  ::dlclose(module);
  return scanned == count && left ? 0 : 1;
}
