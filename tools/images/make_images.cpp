// Writes the editor's images: make_images <folder> (normally resources/img); or the program's
// icon in an icon theme's layout: make_images --icons <folder>.
#include "tools/images/PanelImages.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
  if (argc != 2 && !icons) {
    std::fprintf(stderr, "usage: make_images [--icons] <folder>\n");
    return 2;
  }
  const char* folder = argv[argc - 1];
  if (!(icons ? writeAppIcons(folder) : writePanelImages(folder))) {
    std::fprintf(stderr, "could not write the %s into %s\n", icons ? "icons" : "images", folder);
    return 1;
  }
  return 0;
}
