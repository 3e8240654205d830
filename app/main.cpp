// The standalone Ostrel program: one plug-in instance in its own window, with its own audio and
// MIDI devices.
#include "app/MainWindow.h"
#include "app/NoAudioNotice.h"
#include "app/RaiseWindow.h"
#include "app/StandaloneApp.h"
#include "core/DeviceTransport.h"
#include "core/Paths.h"
#include "core/Vandrel.h"

#include <boost/interprocess/sync/file_lock.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {
// Set by the signal handler and read by the main thread's loops, hence atomic.
std::atomic<bool> quitRequested{false};
MainWindow* mainWindow = nullptr;

void onSignal(int) {
  quitRequested.store(true);
  // mainWindow is non-null only between open() and close(), so only then does the handler stop the
  // window.
  if (mainWindow) mainWindow->stop();
}

void printUsage() {
  std::printf("Usage: ostrel [--emulate] [--version] [-h|--help]\n"
              "  --emulate  play the built-in emulated Ostrel hardware instead of the USB device\n"
              "  --version  show the version\n"
              "  -h, --help show this text\n"
              "Also OSTREL_DEVICE=emulator selects the emulated hardware. See ostrel(1).\n");
}
} // namespace

int main(int argc, char** argv) {
  // Diagnostics reach a log or a terminal line by line, as they happen.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Options are handled in order; an unknown one prints the usage and ends the program with status
  // 2.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      printUsage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("ostrel %s\n", OSTREL_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--emulate") == 0) {
      setenv("OSTREL_DEVICE", "emulator", 1);
      useEmulatedDevice();
      continue;
    }
    std::fprintf(stderr, "unknown option %s\n", argv[i]);
    printUsage();
    return 2;
  }

  // One program at a time: a second start brings the first one's window forward.
  createUserFolder();
  const std::string lockPath = userFilePath("Ostrel.lock");
  // Append mode creates the lock file when it is missing without emptying it; boost's file_lock
  // needs an existing file.
  std::ofstream(lockPath, std::ios::app).close();
  boost::interprocess::file_lock instanceLock;
  try {
    instanceLock = boost::interprocess::file_lock(lockPath.c_str());
    // try_lock fails while another process holds the lock; that process's window is raised and
    // this one exits with status 0.
    if (!instanceLock.try_lock()) {
      raiseWindowTitled("Ostrel");
      return 0;
    }
  } catch (const std::exception& e) {
    // If locking throws, the program goes on without the single-instance check.
    std::printf("could not lock %s: %s\n", lockPath.c_str(), e.what());
  }

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  StandaloneApp app;
  try {
    app.start();
  } catch (const std::exception& e) {
    std::printf("could not start: %s\n", e.what());
    return 1;
  }
  // A stream that did not start is reported on the terminal as well as on the panel.
  if (!app.streamRunning()) std::printf("%s\n", NoAudioNotice::kMessage);

  MainWindow window(app);
  if (window.open()) {
    mainWindow = &window;
    // A signal that came before this point skips the event loop.
    if (!quitRequested.load()) window.run();
    mainWindow = nullptr;
    window.close();
  } else {
    // Without a window the program keeps running until SIGINT or SIGTERM sets quitRequested.
    std::printf("couldn't attach gui\n");
    while (!quitRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  app.shutdown();
  return 0;
}
