/*
 * Implements the module's single factory, a function-local static that describes one instrument
 * class to the host and builds its instances. The three class-info queries share one filler, so
 * every form reports the same id, name and category. createInstance builds the core, attaches its
 * editor, wraps it in the VST3 adapter, gives it the run loop kept by setHostContext, and returns
 * whichever interface the host asked for. The reference count is kept only for hosts, and the
 * factory is never deleted.
 */
#include "vst3/VandrelFactory.h"

#include "core/Vandrel.h"
#include "editor/BuildEditor.h"
#include "kit/vst3/IPlugVST3.h"
#include "kit/vst3/VstStrings.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>

using namespace vst3;

namespace {
constexpr const char* kVendor = "Quentra Ltd.";
constexpr const char* kUrl = "https://www.quentra.com";
constexpr const char* kEmail = "mailto:support@quentra.com";
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kName = "Ostrel";
constexpr uint32_t kSimpleModeSupported = 2;
constexpr const char* kSubCategories = "Instrument|Synth";
constexpr const char* kVersion = "1.0.0";
constexpr const char* kSdkVersion = "VST 3.6.5";

// The one class, in each form of its information; the forms differ in their fields and in the
// text type of some (char or char16).
template <typename Info> void fillClassInfo(Info& info) {
  // Zeroing first leaves every field not set below, and any text tail, as zeros.
  std::memset(&info, 0, sizeof info);
  std::memcpy(info.cid, VandrelFactory::kClassId, 16);
  info.cardinality = kManyInstances;
  copyText(info.category, sizeof info.category, kCategory);
  // std::size counts elements, not bytes, which differ where the field holds char16 text.
  copyText(info.name, std::size(info.name), kName);
}

template <typename Info> void fillClassInfo2(Info& info) {
  fillClassInfo(info);
  info.classFlags = kSimpleModeSupported;
  copyText(info.subCategories, sizeof info.subCategories, kSubCategories);
  copyText(info.vendor, std::size(info.vendor), "");
  copyText(info.version, std::size(info.version), kVersion);
  copyText(info.sdkVersion, std::size(info.sdkVersion), kSdkVersion);
}
} // namespace

VandrelFactory& VandrelFactory::instance() {
  static VandrelFactory factory;
  return factory;
}

tresult VandrelFactory::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // One pointer serves all four ids, since each interface extends the one before it.
  if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginFactory::iid) || sameId(iid, IPluginFactory2::iid) ||
      sameId(iid, IPluginFactory3::iid)) {
    *obj = static_cast<IPluginFactory3*>(this);
    // The caller receives a reference of its own, as the interface rules require.
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32_t VandrelFactory::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t VandrelFactory::release() {
  uint32_t held = refs_.load(std::memory_order_relaxed);
  // The decrement happens only while the count is above zero. From 1 the count goes to 0 and 0 is
  // returned; an extra release at 0 changes nothing and also returns 0, so the count never wraps.
  while (held > 0 && !refs_.compare_exchange_weak(held, held - 1, std::memory_order_relaxed)) {
  }
  return held > 0 ? held - 1 : 0;
}

tresult VandrelFactory::getFactoryInfo(PFactoryInfo* info) {
  if (!info) return kInvalidArgument;
  std::memset(info, 0, sizeof *info);
  copyText(info->vendor, sizeof info->vendor, kVendor);
  copyText(info->url, sizeof info->url, kUrl);
  copyText(info->email, sizeof info->email, kEmail);
  info->flags = PFactoryInfo::kUnicode;
  return kResultOk;
}

tresult VandrelFactory::getClassInfo(int32_t index, PClassInfo* info) {
  // Only index 0 is valid, matching countClasses.
  if (!info || index != 0) return kInvalidArgument;
  fillClassInfo(*info);
  return kResultOk;
}

tresult VandrelFactory::getClassInfo2(int32_t index, PClassInfo2* info) {
  if (!info || index != 0) return kInvalidArgument;
  fillClassInfo2(*info);
  return kResultOk;
}

tresult VandrelFactory::getClassInfoUnicode(int32_t index, PClassInfoW* info) {
  if (!info || index != 0) return kInvalidArgument;
  fillClassInfo2(*info);
  return kResultOk;
}

// A plug-in that cannot be constructed (its shared block cannot be opened, for example) is
// reported to the host as a failed creation, never as an exception through the host's frames.
tresult VandrelFactory::createInstance(const char* cid, const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  // A class id is 16 raw bytes, compared in full.
  if (!cid || std::memcmp(cid, kClassId, 16) != 0) return kNoInterface;
  IPlugVST3* instance = nullptr;
  try {
    auto plug = std::make_unique<Vandrel>();
    attachEditor(*plug);
    instance = new IPlugVST3(std::move(plug));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Ostrel: the plug-in could not be created: %s\n", e.what());
    return kInternalError;
  } catch (...) {
    std::fprintf(stderr, "Ostrel: the plug-in could not be created\n");
    return kInternalError;
  }
  // The run loop may be null when no host context has offered one.
  instance->offerRunLoop(runLoop_);
  tresult result = instance->queryInterface(iid, obj);
  // The host's reference comes from queryInterface; this gives up the one held here.
  instance->release();
  return result;
}

tresult VandrelFactory::setHostContext(FUnknown* context) {
  // The new loop is taken before the old one is released, so a context offering the same loop
  // keeps it alive.
  IRunLoop* loop = queryAs<IRunLoop>(context);
  if (runLoop_) runLoop_->release();
  runLoop_ = loop;
  return kResultOk;
}
