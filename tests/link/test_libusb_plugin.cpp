// The whole plug-in with OSTREL_DEVICE=usb, its link reaching the emulated unit through the real
// libusb: a note played end to end, and the link's status on the panel and in the program's lines.
#include "../support/PluginEnvironment.h"
#include "../support/StartStreaming.h"
#include "../support/ToneAnalysis.h"
#include "UsbComFixture.h"
#include "common/ParamIndex.h"
#include "core/Vandrel.h"
#include "editor/BuildEditor.h"
#include "editor/ILinkStatus.h"
#include "editor/PanelStyle.h"
#include "emu/usbfs/UsbfsUnit.h"
#include "kit/HeadlessHost.h"
#include "kit/IGraphicsHeadless.h"
#include "link/LinkStatusPrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using emu::UsbfsUnit;
using linktest::eventually;

TEST(LibusbPlugin, NoteSoundsAtItsPitchThroughLibusb) {
  UsbfsUnit unit(UsbfsUnit::Options{UsbfsUnit::Clock::RealTime});
  PluginEnvironment env("usb-note", unit.unit());
  Vandrel plug;
  HeadlessHost host(plug);
  RealTimeDriver driver(host, 44100, 256);
  ASSERT_TRUE(startStreaming(plug, host, driver));
  EXPECT_EQ(plug.linkStatus(), LinkStatus::Streaming);
  driver.run(0.5, false);  // let the margin settle
  driver.run(1.0, true, [&](long b) {
    if (b == 0) host.sendMidi(0, 0x90, 69, 100);
  });
  const auto& out = driver.output;
  ASSERT_GT(out.size(), 40000u);
  // The median of five windows: a late block on a busy machine disturbs at most one.
  std::vector<double> estimates;
  for (int w = 0; w < 5; ++w) {
    auto from = out.begin() + 8820 + w * 4410;
    estimates.push_back(tone::peakFrequency(std::vector<double>(from, from + 4096), 44100, 440.0, 100.0));
  }
  std::sort(estimates.begin(), estimates.end());
  EXPECT_NEAR(tone::cents(estimates[2], 440.0), 0.0, 4.0) << estimates[2] << " Hz";
  EXPECT_GT(unit.stats().device.frames, 300);
}

// The panel's word beside the "USB" switch and the program's line follow every state the link
// meets, each line printed once.
TEST(LibusbPlugin, PanelAndProgramShowEveryLinkState) {
  UsbfsUnit unit(UsbfsUnit::Options{UsbfsUnit::Clock::RealTime});
  PluginEnvironment env("usb-status", unit.unit());
  Vandrel plug;
  IGraphics& graphics = attachEditor(plug).graphics;
  IGraphicsHeadless surface(graphics);
  auto& status = dynamic_cast<ILinkStatus&>(*graphics.getControl(panel::kLinkStatusIndex));
  std::FILE* lines = std::tmpfile();
  ASSERT_NE(lines, nullptr);
  LinkStatusPrinter printer(lines);

  // The program's loop and the editor's timer, until the plug-in's status is `expected`.
  auto reaches = [&](LinkStatus expected) {
    const bool reached = eventually([&] {
      printer.update(plug.linkStatus());
      return plug.linkStatus() == expected;
    });
    surface.tick();
    return reached && status.shown() == expected;
  };
  auto wordHas = [&](IColor color) {
    for (int y = 466; y < 480; ++y)
      for (int x = 36; x < 86; ++x)
        if (surface.colorAt(x, y) == color) return true;
    return false;
  };

  surface.redrawAll();
  EXPECT_EQ(status.shown(), LinkStatus::Off);

  unit.refuseOpen(true);
  plug.setParameterFromGUI(param::kUsbActive, 1.0);
  ASSERT_TRUE(reaches(LinkStatus::NoPermission));
  EXPECT_TRUE(wordHas(ILinkStatus::wordColor(LinkStatus::NoPermission)));
  unit.refuseOpen(false);
  unit.claimedElsewhere(true);
  ASSERT_TRUE(reaches(LinkStatus::InUse));
  unit.claimedElsewhere(false);
  ASSERT_TRUE(reaches(LinkStatus::Streaming));
  EXPECT_TRUE(wordHas(ILinkStatus::wordColor(LinkStatus::Streaming)));

  // The line opens above the word while the pointer is on it.
  EXPECT_FALSE(status.lineShown());
  surface.moveTo(50, 472);
  surface.tick();
  EXPECT_TRUE(status.lineShown());
  EXPECT_EQ(surface.colorAt(status.lineRect().R - 10, (status.lineRect().T + status.lineRect().B) / 2), panel::kInactiveGrey);
  surface.moveTo(400, 300);
  surface.tick();
  EXPECT_FALSE(status.lineShown());

  unit.unplug();
  ASSERT_TRUE(reaches(LinkStatus::NoDevice));
  unit.ignoreStartCommands(true);
  unit.plug();
  ASSERT_TRUE(reaches(LinkStatus::NoAnswer));
  plug.setParameterFromGUI(param::kUsbActive, 0.0);
  ASSERT_TRUE(reaches(LinkStatus::Off));

  std::rewind(lines);
  std::vector<std::string> printed;
  char line[256];
  while (std::fgets(line, sizeof line, lines)) printed.emplace_back(line);
  std::fclose(lines);
  const std::vector<std::string> expected = {
      "USB: no permission: install the udev rule (see README)\n",
      "USB: in use by another program\n",
      "USB: streaming\n",
      "USB: no device\n",
      "USB: the device does not answer: switch USB off and on\n",
      "USB: link off\n",
  };
  EXPECT_EQ(printed, expected);
}

}  // namespace
