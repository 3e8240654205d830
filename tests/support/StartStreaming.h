// Test helper: a whole plug-in takes the link and its host runs in real time until the emulated
// unit streams.
#pragma once

#include "PluginEnvironment.h"
#include "RealTimeDriver.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "kit/HeadlessHost.h"

inline bool startStreaming(Vandrel& plug, HeadlessHost& host, RealTimeDriver& driver, int firstBlock = 256) {
  host.process(firstBlock);
  plug.setParameterFromGUI(param::kUsbActive, 1.0);
  return driver.runUntil([&] { return plug.link().streaming(); }, 3.0);
}

// A whole plug-in in a private environment, hosted at 44100 Hz in blocks of 256 frames that run
// in real time. A test takes its parts by name: auto& [env, plug, host, driver] = hosted;
struct HostedPlugin {
  explicit HostedPlugin(const std::string& environmentName) : env(environmentName) {}
  PluginEnvironment env;
  Vandrel plug;
  HeadlessHost host{plug};
  RealTimeDriver driver{host, 44100, 256};
};
