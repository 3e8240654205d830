// The editor's images, drawn with cairo: knob and modulation-box masks, logos and signal-flow
// arrows. The tool writes them to resources/img; a test checks the checked-in files match. The
// program's icon, the logo's ring, is drawn here too and written at build time.
#pragma once

#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

struct PanelImageFormat {
  const char* name;
  int width;
  int frameHeight;
  int frames;
};

// Every image of the panel, with its size and frame count.
const std::vector<PanelImageFormat>& panelImageFormats();

// Draws one image (all its frames, stacked top to bottom) at 1 or 2 image pixels per panel pixel.
// The caller destroys the surface.
cairo_surface_t* renderPanelImage(const PanelImageFormat& format, int scale = 1);

// The file an image is stored in at a scale: "knobMask.png", or "knobMask@2x.png" at 2.
std::string panelImageFileName(const PanelImageFormat& format, int scale);

// Writes every image as a PNG file into folder, at 1x and at 2x; false on the first failure.
bool writePanelImages(const std::string& folder);

// The program's icon at size x size pixels. The caller destroys the surface.
cairo_surface_t* renderAppIcon(int size);
// The hicolor sizes the icon is written in as PNG.
const std::vector<int>& appIconSizes();
// Writes folder/scalable/apps/ostrel.svg and folder/<N>x<N>/apps/ostrel.png for every size, the
// layout of an icon theme; false on a failure.
bool writeAppIcons(const std::string& folder);
