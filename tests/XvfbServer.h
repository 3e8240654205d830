// A private Xvfb server for tests that open windows: started on the first free display number from
// a per-process start, stopped with the object.
#pragma once

#include "support/ChildProcess.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <memory>
#include <string>

class Xvfb {
public:
  // The screen's size and depth, as Xvfb takes it; panels at 200 % need more than the default.
  explicit Xvfb(const std::string& screen = "1024x768x24") {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
      std::string display = ":" + std::to_string(100 + (getpid() + 7 * attempt) % 400);
      if (access(("/tmp/.X" + display.substr(1) + "-lock").c_str(), F_OK) == 0) continue;
      // -noreset: the probe below is the last client to leave, and a reset would refuse the next.
      auto server = std::make_unique<ChildProcess>(
          std::vector<std::string>{"Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
          std::map<std::string, std::string>{}, "/dev/null");
      const bool answers = waitFor(
          [&] {
            if (Display* d = XOpenDisplay(display.c_str())) {
              XCloseDisplay(d);
              return true;
            }
            return !server->running(); // that display was taken, or there is no Xvfb
          },
          5000ms);
      if (answers && server->running()) {
        server_ = std::move(server);
        name_ = display;
      }
    }
  }
  const std::string& name() const { return name_; }

private:
  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};
