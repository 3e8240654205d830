# cmake -DIMAGE_DIR=<folder> -DOUTPUT=<file.cpp> -P EmbedImages.cmake
# Writes a C++ source holding every PNG of the folder as a byte array, found by file name.
file(GLOB images ${IMAGE_DIR}/*.png)
list(SORT images)
set(arrays "")
set(table "")
set(index 0)
foreach(image ${images})
  get_filename_component(name ${image} NAME)
  file(READ ${image} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep the source readable by editors and diff tools.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],))" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char image${index}[] = {\n${bytes}};\n")
  string(APPEND table "    {\"${name}\", image${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT} "// Generated from resources/img by EmbedImages.cmake; do not edit.
#include \"kit/IEmbeddedImages.h\"

#include <cstring>

namespace {
${arrays}
const IEmbeddedImage kImages[] = {
${table}    {nullptr, nullptr, 0},
};
} // namespace

const IEmbeddedImage* findEmbeddedImage(const char* name) {
  if (!name) return nullptr;
  for (const IEmbeddedImage* image = kImages; image->name; ++image)
    if (std::strcmp(image->name, name) == 0) return image;
  return nullptr;
}
")
