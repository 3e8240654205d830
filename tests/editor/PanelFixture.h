// A plug-in with the full parameter table and the editor built on a headless surface.
#pragma once

#include "core/ParamIndex.h"
#include "core/ParameterTable.h"
#include "editor/BuildEditor.h"
#include "kit/HeadlessHost.h"
#include "kit/IGraphics.h"
#include "kit/IGraphicsHeadless.h"
#include "kit/IPlugBase.h"

#include <vector>

class PanelTestPlug : public IPlugBase {
public:
  PanelTestPlug() : IPlugBase(info()) { declareAllParameters(*this, false); }
  static IPlugInfo info() {
    IPlugInfo i;
    i.paramCount = param::kCount;
    i.name = "Ostrel";
    return i;
  }
  void onParamChange(int index) override { notified.push_back(index); }
  void processDoubleReplacing(double**, double** outputs, int frames) override {
    for (int i = 0; i < frames; ++i) outputs[0][i] = outputs[1][i] = 0.0;
  }
  std::vector<int> notified;
};

struct PanelFixture {
  PanelTestPlug plug;
  HeadlessHost host{plug};
  IGraphics graphics{plug};
  EditorState state;
  IGraphicsHeadless surface{graphics};

  PanelFixture() {
    buildEditor(plug, graphics, state);
    surface.tick();
  }
  IParam& param(int index) { return *plug.getParam(index); }
};
