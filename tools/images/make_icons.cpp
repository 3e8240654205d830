// Writes the program's icon in an icon theme's layout: make_icons <folder>.
#include "tools/images/PanelImages.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons <folder>\n");
    return 2;
  }
  if (!writeAppIcons(argv[1])) {
    std::fprintf(stderr, "could not write the icons into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
