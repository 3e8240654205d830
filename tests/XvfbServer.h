// A private Xvfb server for tests that open windows: started on the first free display number from
// a per-process start, stopped with the object.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

class Xvfb {
public:
  Xvfb() {
    for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
      std::string display = ":" + std::to_string(100 + (getpid() + 7 * attempt) % 400);
      std::string lock = "/tmp/.X" + display.substr(1) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      // -noreset: the probe below is the last client to leave, and a reset would refuse the next.
      const char* argv[] = {"Xvfb",      display.c_str(), "-screen", "0",       "1024x768x24",
                            "-nolisten", "tcp",           "-noreset", nullptr};
      pid_t pid;
      int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (failed) return;
      for (int wait = 0; wait < 100; ++wait) {
        if (Display* d = XOpenDisplay(display.c_str())) {
          XCloseDisplay(d);
          pid_ = pid;
          name_ = display;
          break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) break; // that display was taken
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (name_.empty() && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

private:
  pid_t pid_ = -1;
  std::string name_;
};
