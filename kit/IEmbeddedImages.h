// The PNG images built into the binary (generated from resources/img at build time).
#pragma once

#include <cstddef>

struct IEmbeddedImage {
  const char* name; // file name, for example "knobMask.png"
  const unsigned char* data;
  std::size_t size;
};

// The image with this file name, or nullptr.
const IEmbeddedImage* findEmbeddedImage(const char* name);
