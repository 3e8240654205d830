// A console run of the plug-in without devices: builds it, plays a few blocks with a note and
// prints what the cycle did.
#include "core/Vandrel.h"
#include "kit/HeadlessHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int main() {
  Vandrel plug;
  HeadlessHost host(plug);
  host.setSampleRate(44100.0);
  std::printf("%s by %s: %d parameters, latency %d samples\n", plug.info().name, plug.info().maker,
              plug.paramCount(), plug.getLatency());
  const int frames = 512;
  double peak = 0.0;
  for (int block = 0; block < 200; ++block) {
    if (block == 10) host.sendMidi(0, 0x90, 57, 100);
    if (block == 150) host.sendMidi(0, 0x80, 57, 0);
    host.process(frames);
    for (double x : host.left()) peak = std::max(peak, std::fabs(x));
  }
  std::printf("ran 200 blocks of %d frames at %.0f Hz; link %s; output peak %.4f\n", frames,
              plug.lastSampleRate(), plug.linkActive() ? "active" : "inactive", peak);
  return 0;
}
