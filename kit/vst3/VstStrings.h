// Text for the fixed-size fields of the VST 3 records: 8-bit fields and UTF-16 String128s, always
// terminated, never written or read past their capacity.
#pragma once

#include "kit/vst3/VstBase.h"

#include <string>

namespace vst3 {

// Copies at most capacity - 1 bytes and a terminating zero.
void copyText(char* dst, int capacity, const char* src);
// UTF-8 to UTF-16, at most capacity - 1 units and a terminating zero.
void copyText(char16* dst, int capacity, const char* src);
// UTF-16 (up to the first zero or `capacity` units) to UTF-8.
std::string toUtf8(const char16* src, int capacity);

} // namespace vst3
