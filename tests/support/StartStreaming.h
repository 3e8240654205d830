// Test helper: a whole plug-in takes the link and its host runs in real time until the emulated
// unit streams.
#pragma once

#include "RealTimeDriver.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "kit/HeadlessHost.h"

inline bool startStreaming(Vandrel& plug, HeadlessHost& host, RealTimeDriver& driver, int firstBlock = 256) {
  host.process(firstBlock);
  plug.setParameterFromGUI(param::kUsbActive, 1.0);
  return driver.runUntil([&] { return plug.link().streaming.load(); }, 3.0);
}
