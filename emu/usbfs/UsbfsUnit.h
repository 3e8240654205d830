// The emulated synthesizer behind the real libusb: umockdev's testbed shows the unit in sysfs and
// /dev (vendor 0483, product a250, interface 1 with bulk endpoints 0x01 and 0x81), and the
// program's own ioctl answers libusb's usbdevfs calls on the unit's nodes from the same emulated
// device as the built-in emulator (sound model, frames in, packets out), in the calling thread as
// the kernel does. A program that links this runs itself again under umockdev's preload before
// main, so that its libusb finds the testbed's device and opens its nodes.
//
// The device node is a FIFO instead of umockdev's regular file, so libusb's poll sleeps as it does
// with the kernel: the pipe is empty (the node shows POLLOUT) exactly while a finished URB waits to
// be reaped.
#pragma once

#include "emu/EmulatedDevice.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace emu {

class UsbfsUnit {
public:
  enum class Clock {
    Lockstep,     // a packet only when the test delivers one
    RealTime,     // a packet every 120/44100 s, kept in a four-packet FIFO while no IN URB waits
    FreeRunning,  // a packet for every IN URB at once (throughput)
  };

  struct Options {
    Clock clock = Clock::Lockstep;
    uint64_t seed = 1;
  };

  struct Stats {
    int openNodes = 0;          // descriptors of the unit's nodes open in this process
    int claimedInterfaces = 0;  // claims not released, on nodes still open
    int urbsInFlight = 0;       // submitted and not yet reaped
    int64_t packetsDelivered = 0;
    int64_t packetsDropped = 0;  // the unit's FIFO overflowed: nobody asked in time
    int64_t stallsReported = 0;
    int64_t clearHalts = 0;
    int64_t discards = 0;
    int plugs = 0;
    EmulatedDevice::Counters device;
  };

  explicit UsbfsUnit(Options options);
  UsbfsUnit() : UsbfsUnit(Options{}) {}
  // Unplugs the unit; the testbed stays for the next one.
  ~UsbfsUnit();
  UsbfsUnit(const UsbfsUnit&) = delete;
  UsbfsUnit& operator=(const UsbfsUnit&) = delete;

  // The unit appears at construction. Unplug ends every pending URB as the kernel does
  // (-ESHUTDOWN) and answers ENODEV afterwards; plug brings it back with the next device number.
  void unplug();
  void plug();
  bool plugged() const;

  // Lockstep: waits (up to `wait` each) for an IN URB, then answers it with the next packet.
  // Returns the packets delivered; stops early when the unit does not stream.
  int deliverPackets(int count, std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

  // Faults a real unit or system shows.
  void stallInEndpoint();              // IN URBs end with -EPIPE until libusb clears the halt
  void refuseOpen(bool refuse);        // the node's open fails with EACCES (no udev rule)
  void claimedElsewhere(bool claimed); // another program holds interface 1: EBUSY
  void ignoreStartCommands(bool ignore);  // a start command is never taken (libusb times it out)
  void holdPackets(bool hold);         // the unit sends nothing: IN transfers time out

  Stats stats() const;
  // The OUT messages the unit took, oldest first (the last 64), byte for byte.
  std::vector<std::vector<uint8_t>> outMessages() const;
  SubFrame lastSubFrame(int index) const;
  const OstrelUnit& unit() const;

  struct State;

private:
  State* state_;
};

}  // namespace emu
