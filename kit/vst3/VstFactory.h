// The module's class factory (IPluginFactory, 2 and 3) and its information records.
#pragma once

#include "kit/vst3/VstBase.h"

#include <cstddef>

namespace vst3 {

// The three text fields fill 64 + 256 + 128 = 448 bytes, so flags sits at 448 and the record is
// 452 bytes.
struct PFactoryInfo {
  enum FactoryFlags : int32_t { kNoFlags = 0, kClassesDiscardable = 1, kComponentNonDiscardable = 8, kUnicode = 16 };
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};

// This is the largest int32_t value, for a class's cardinality field.
constexpr int32_t kManyInstances = 0x7FFFFFFF;

// cid holds the 16-byte class id that createInstance later takes back as its cid argument.
struct PClassInfo {
  char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
};

struct PClassInfo2 {
  char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
  uint32_t classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};

// Same order as PClassInfo2, but name, vendor, version and sdkVersion are UTF-16, which doubles
// each from 64 to 128 bytes. That moves classFlags from 116 to 52 + 128 = 180 and sdkVersion to
// 568.
struct PClassInfoW {
  char cid[16];
  int32_t cardinality;
  char category[32];
  char16 name[64];
  uint32_t classFlags;
  char subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, sdkVersion) == 568);

// Indices for getClassInfo run from 0 to countClasses() - 1; createInstance stores the new object
// in *obj.
class IPluginFactory : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32_t countClasses() = 0;
  virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
  virtual tresult createInstance(const char* cid, const char* iid, void** obj) = 0;
};

// Each factory interface derives from the one before, so a pointer to IPluginFactory3 also serves
// as IPluginFactory2 and IPluginFactory.
class IPluginFactory2 : public IPluginFactory {
public:
  static constexpr Tuid iid = makeTuid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
  virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
  static constexpr Tuid iid = makeTuid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
  virtual tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
  virtual tresult setHostContext(FUnknown* context) = 0;
};

} // namespace vst3
