// A host's hold on one plug-in object through the VST 3 binding, for tests of the binding: the
// binding's three interfaces, the plug-in object behind them, and the run loop, context and
// component handler the host gave it.
#pragma once

#include "VstTestHost.h"
#include "kit/vst3/IPlugVST3.h"

#include <gtest/gtest.h>

#include <memory>

template <class Plug> class BindingFixture : public ::testing::Test {
protected:
  explicit BindingFixture(std::unique_ptr<Plug> owned)
      : context(loop), plug(owned.get()), vst(new IPlugVST3(std::move(owned))) {
    EXPECT_EQ(component()->initialize(&context), vst3::kResultOk);
    EXPECT_EQ(controller()->setComponentHandler(&handler), vst3::kResultOk);
  }
  vst3::IComponent* component() { return vst; }
  vst3::IEditController* controller() { return vst; }
  vst3::IAudioProcessor* processor() { return vst; }

  testhost::RunLoop loop;
  testhost::HostContext context;
  testhost::ComponentHandler handler;
  Plug* plug;
  IPlugVST3* vst;
};
