// Which USB transport the link of a new plug-in object uses: the real bus through libusb, or the
// emulated synthesizer when OSTREL_DEVICE=emulator (or, unless OSTREL_DEVICE=usb, after
// useEmulatedDevice()).
#pragma once

#include "link/UsbTransport.h"

// The transport OSTREL_DEVICE asks for now. Each kind is made once and kept for the life of the
// process, so instances asking for the same kind share it, as they share a real unit; an instance
// keeps the one it was made with.
UsbTransport& deviceTransport();
// From now on requests get the emulated unit unless OSTREL_DEVICE=usb; it runs in real time with its crystal
// `clockErrorPpm` fast, unless it exists already. Returns whether the emulator is what requests get.
bool useEmulatedDevice(double clockErrorPpm = 0.0);
// The same with the emulated unit's lockstep clock: it plays only as far as the caller advances it
// (tests that need every packet in a known order). Returns whether that unit is the one requests
// get (not when a real-time emulated unit was made before).
bool useLockstepEmulatedDevice();
// Whether a request now gets the emulated unit.
bool emulatedDeviceSelected();
