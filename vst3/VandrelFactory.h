// The module's class factory: one instrument class, whose instances are IPlugVST3 objects that
// own a Vandrel.
#pragma once

#include "kit/vst3/VstFactory.h"
#include "kit/vst3/VstRunLoop.h"

#include <atomic>

class VandrelFactory final : public vst3::IPluginFactory3 {
public:
  // The class id: eight fixed bytes, then the maker code 'Qntr' and the plug-in code 'Vdrl'.
  static constexpr char kClassId[16] = {'\x0D', '\xE7', '\xAE', '\xF2', '\xDE', '\x00', '\x4E', '\x4F',
                                        'Q', 'n', 't', 'r', 'V', 'd', 'r', 'l'};

  // The one factory of the module, created on first use.
  static VandrelFactory& instance();

  vst3::tresult queryInterface(const char* iid, void** obj) override;
  // The factory lives as long as the module; the count only tells hosts what they hold.
  uint32_t addRef() override;
  uint32_t release() override;

  vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override;
  int32_t countClasses() override { return 1; }
  vst3::tresult getClassInfo(int32_t index, vst3::PClassInfo* info) override;
  vst3::tresult createInstance(const char* cid, const char* iid, void** obj) override;
  vst3::tresult getClassInfo2(int32_t index, vst3::PClassInfo2* info) override;
  vst3::tresult getClassInfoUnicode(int32_t index, vst3::PClassInfoW* info) override;
  // Keeps the run loop the context offers, for instances whose own context brings none; null
  // lets it go (the module's exit).
  vst3::tresult setHostContext(vst3::FUnknown* context) override;

private:
  VandrelFactory() = default;
  std::atomic<uint32_t> refs_{0};
  vst3::IRunLoop* runLoop_ = nullptr;
};
