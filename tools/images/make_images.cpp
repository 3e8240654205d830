// Writes the editor's images: make_images <folder> (normally resources/img).
#include "tools/images/PanelImages.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_images <folder>\n");
    return 2;
  }
  if (!writePanelImages(argv[1])) {
    std::fprintf(stderr, "could not write the images into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
