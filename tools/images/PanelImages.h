// The editor's images, drawn with cairo: knob and modulation-box masks, logos and signal-flow
// arrows. The tool writes them to resources/img; a test checks the checked-in files match.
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

// Draws one image (all its frames, stacked top to bottom). The caller destroys the surface.
cairo_surface_t* renderPanelImage(const PanelImageFormat& format);

// Writes every image as a PNG file into folder; false on the first failure.
bool writePanelImages(const std::string& folder);
