#include "core/DeviceTransport.h"

#include "emu/EmulatedTransport.h"
#include "link/LibusbTransport.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex selectionMutex;
// Each made on first use and never destroyed: a link thread may still be winding down while the
// process exits.
emu::EmulatedTransport* emulated = nullptr;
LibusbTransport* libusb = nullptr;
bool emulatorForced = false;
bool lockstepForced = false;
double clockError = 0.0;

// OSTREL_DEVICE names the kind when it says "emulator" or "usb"; otherwise the emulator serves once
// it was asked for.
bool emulatorRequested() {
  const char* value = std::getenv("OSTREL_DEVICE");
  if (value != nullptr && std::strcmp(value, "emulator") == 0) return true;
  if (value != nullptr && std::strcmp(value, "usb") == 0) return false;
  return emulatorForced;
}

}  // namespace

UsbTransport& deviceTransport() {
  std::lock_guard lock(selectionMutex);
  if (emulatorRequested()) {
    if (emulated == nullptr) {
      using Clock = emu::EmulatedTransport::Clock;
      emulated = new emu::EmulatedTransport(
          emu::EmulatedTransport::Options{lockstepForced ? Clock::Lockstep : Clock::RealTime, 1, clockError, 0});
    }
    return *emulated;
  }
  if (libusb == nullptr) libusb = new LibusbTransport;
  return *libusb;
}

bool useEmulatedDevice(double clockErrorPpm) {
  std::lock_guard lock(selectionMutex);
  emulatorForced = true;
  if (emulated == nullptr) clockError = clockErrorPpm;
  return emulatorRequested();
}

bool useLockstepEmulatedDevice() {
  std::lock_guard lock(selectionMutex);
  emulatorForced = true;
  if (emulated == nullptr) lockstepForced = true;
  return lockstepForced && emulatorRequested();
}

bool emulatedDeviceSelected() {
  std::lock_guard lock(selectionMutex);
  return emulatorRequested();
}
