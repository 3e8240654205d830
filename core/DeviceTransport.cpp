#include "core/DeviceTransport.h"

#include "emu/EmulatedTransport.h"
#include "link/LibusbTransport.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex selectionMutex;
UsbTransport* selected = nullptr;
bool emulatorForced = false;
bool lockstepForced = false;
bool lockstepSelected = false;
double clockError = 0.0;

bool emulatorRequested() {
  const char* value = std::getenv("OSTREL_DEVICE");
  return emulatorForced || (value != nullptr && std::strcmp(value, "emulator") == 0);
}

}  // namespace

UsbTransport& deviceTransport() {
  std::lock_guard lock(selectionMutex);
  if (selected == nullptr) {
    // Never destroyed: a link thread may still be winding down while the process exits.
    if (emulatorRequested()) {
      using Clock = emu::EmulatedTransport::Clock;
      selected = new emu::EmulatedTransport(
          emu::EmulatedTransport::Options{lockstepForced ? Clock::Lockstep : Clock::RealTime, 1, clockError, 0});
      lockstepSelected = lockstepForced;
    } else
      selected = new LibusbTransport;
  }
  return *selected;
}

bool useEmulatedDevice(double clockErrorPpm) {
  std::lock_guard lock(selectionMutex);
  emulatorForced = true;
  if (selected == nullptr) clockError = clockErrorPpm;
  return selected == nullptr || dynamic_cast<emu::EmulatedTransport*>(selected) != nullptr;
}

bool useLockstepEmulatedDevice() {
  std::lock_guard lock(selectionMutex);
  emulatorForced = true;
  lockstepForced = true;
  return selected == nullptr || lockstepSelected;
}

bool emulatedDeviceSelected() {
  std::lock_guard lock(selectionMutex);
  return selected != nullptr ? dynamic_cast<emu::EmulatedTransport*>(selected) != nullptr : emulatorRequested();
}
