// A whole plug-in in a private environment (emulated device, temporary settings folder) with its
// editor on a headless surface. The plug-in records the parameter notifications it receives.
#pragma once

#include "../support/PluginEnvironment.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "editor/BuildEditor.h"
#include "kit/HeadlessHost.h"
#include "kit/IGraphics.h"
#include "kit/IGraphicsHeadless.h"

#include <optional>
#include <string>
#include <vector>

class PanelTestPlug : public Vandrel {
public:
  void onParamChange(int index) override {
    notified.push_back(index);
    Vandrel::onParamChange(index);
  }
  // A link state for the panel to show that the emulated unit is not in.
  LinkStatus linkStatus() const override { return shownLinkStatus ? *shownLinkStatus : Vandrel::linkStatus(); }

  std::vector<int> notified;
  std::optional<LinkStatus> shownLinkStatus;
};

// Each fixture gets its own folder, so two can live side by side.
inline std::string nextPanelEnvironmentName() {
  static int count = 0;
  return "panel" + std::to_string(++count);
}

struct PanelFixture {
  PluginEnvironment environment{nextPanelEnvironmentName()};
  PanelTestPlug plug;
  HeadlessHost host{plug};
  VandrelPanel& panel = attachEditor(plug);
  IGraphics& graphics = panel.graphics;
  EditorState& state = panel.state;
  IGraphicsHeadless surface{graphics};

  PanelFixture() { surface.tick(); }
  IParam& param(int index) { return *plug.getParam(index); }
};
