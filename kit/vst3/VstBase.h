// The VST 3 base: result codes, scalar types, 16-byte interface ids, FUnknown, IPluginBase and
// IBStream. Declared from the published binary interface (Linux x86_64: plain g++ vtables, natural
// struct layout, ids as four big-endian 32-bit words).
#pragma once

#include <cstdint>
#include <cstring>

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using ParamID = uint32_t;
using ParamValue = double;
using char16 = char16_t;
using String128 = char16[128];

// Result codes where the host and plug-in are not COM (Linux, macOS).
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;

struct Tuid {
  char bytes[16];
};

// An id from its four words, each written most significant byte first.
constexpr Tuid makeTuid(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
  Tuid id{};
  const uint32_t words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) id.bytes[4 * w + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
  return id;
}

// Ids reach us as pointers to 16 raw bytes, never as C strings.
inline bool sameId(const char* raw, const Tuid& id) { return raw && std::memcmp(raw, id.bytes, 16) == 0; }

class FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
  virtual tresult queryInterface(const char* iid, void** obj) = 0;
  virtual uint32_t addRef() = 0;
  virtual uint32_t release() = 0;
};

class IPluginBase : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

class IBStream : public FUnknown {
public:
  static constexpr Tuid iid = makeTuid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
  enum SeekMode : int32_t { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
  virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
  virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
  virtual tresult tell(int64_t* pos) = 0;
};

// queryInterface of an object that offers FUnknown and one interface, both through `self`.
template <class Interface> tresult answerQuery(Interface* self, const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameId(iid, FUnknown::iid) || sameId(iid, Interface::iid)) {
    self->addRef();
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// Queries `unknown` for interface T; the caller releases the result.
template <class T> T* queryAs(FUnknown* unknown) {
  void* obj = nullptr;
  if (!unknown || unknown->queryInterface(T::iid.bytes, &obj) != kResultOk) return nullptr;
  return static_cast<T*>(obj);
}

} // namespace vst3
