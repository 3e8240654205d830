// The panel as a whole: attach order, background arrows, the rendering and the mouse dispatch.
#include "PanelFixture.h"

#include "editor/IBackground.h"
#include "editor/PanelStyle.h"

#include <gtest/gtest.h>

#include <string>

TEST(Panel, WritesThePanel) {
  PanelFixture f;
  f.surface.redrawAll();
  std::string path = std::string(OSTREL_BINARY_DIR) + "/panel_default.png";
  ASSERT_TRUE(f.surface.writePng(path.c_str()));
}
