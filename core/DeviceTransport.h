// Which USB transport the link uses in this process: the real bus through libusb, or the emulated
// synthesizer when OSTREL_DEVICE=emulator (or after useEmulatedDevice()).
#pragma once

#include "link/UsbTransport.h"

// The process-wide transport, chosen on first use and kept for the life of the process.
UsbTransport& deviceTransport();
// Selects the emulated unit (running in real time, its crystal `clockErrorPpm` fast) for transports
// not yet chosen; returns whether the emulator is the transport now.
bool useEmulatedDevice(double clockErrorPpm = 0.0);
// Selects the emulated unit with its lockstep clock: it plays only as far as the caller advances it
// (tests that need every packet in a known order). Returns whether that unit is the transport now.
bool useLockstepEmulatedDevice();
bool emulatedDeviceSelected();
