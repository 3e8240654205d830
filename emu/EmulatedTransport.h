// The emulated synthesizer behind the USB transport interface. It answers like libusb does:
// transfer statuses and actual lengths, "busy" for a transfer still in flight, completions that
// run only inside event handling on the calling thread. Its clock is either real time (a packet
// every 120/44100 s, drift-free, with an optional clock error and jitter) or lockstep (the test
// advances it), and a test can inject the faults a real unit shows: unplug and replug, a stalled
// IN endpoint, a refused start command, short packets and late packets.
#pragma once

#include "emu/EmulatedDevice.h"
#include "link/UsbTransport.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace emu {

class EmulatedTransport final : public UsbTransport {
public:
  enum class Clock { Lockstep, RealTime };

  struct Options {
    Clock clock = Clock::Lockstep;
    uint64_t seed = 1;
    // Real time only: the unit's clock error and the largest extra delay of a packet.
    double clockErrorPpm = 0.0;
    int jitterMicroseconds = 0;
  };

  struct Stats {
    int contexts = 0;
    int handles = 0;
    int transfers = 0;
    bool interfaceClaimed = false;
    int64_t busyRefusals = 0;
    int64_t packetsDelivered = 0;
    int64_t packetsDropped = 0;
    int64_t inTimeouts = 0;
    // Misuse a real bus punishes: closing or freeing with transfers in flight, exit with handles.
    int64_t closedWithTransfersInFlight = 0;
    int64_t freedInFlight = 0;
    int64_t exitedWithOpenHandles = 0;
    EmulatedDevice::Counters device;
  };

  // The unit's timing in real time, for a test that tells the machine's pauses from the link's
  // faults (a real unit is never late). Called with the bus locked, on the thread where it happens;
  // it must not call the bus.
  class TimingObserver {
  public:
    virtual ~TimingObserver() = default;
    // The unit's clock thread produced the packet due at `due`, at the moment it got to run.
    virtual void ticked(std::chrono::steady_clock::time_point due) = 0;
    // The host's thread took, in its event handling, the completion of a packet made at `made`.
    virtual void packetTaken(std::chrono::steady_clock::time_point made) = 0;
  };

  explicit EmulatedTransport(Options options);
  EmulatedTransport() : EmulatedTransport(Options{}) {}
  ~EmulatedTransport() override;
  EmulatedTransport(const EmulatedTransport&) = delete;
  EmulatedTransport& operator=(const EmulatedTransport&) = delete;

  int init(UsbContext** context) override;
  void exit(UsbContext* context) override;
  std::ptrdiff_t getDeviceList(UsbContext* context, UsbDevice*** list) override;
  void freeDeviceList(UsbDevice** list, bool unrefDevices) override;
  int getDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override;
  UsbDeviceHandle* openDeviceWithVidPid(UsbContext* context, uint16_t vendorId, uint16_t productId) override;
  int open(UsbDevice* device, UsbDeviceHandle** handle) override;
  void close(UsbDeviceHandle* handle) override;
  int claimInterface(UsbDeviceHandle* handle, int interfaceNumber) override;
  int releaseInterface(UsbDeviceHandle* handle, int interfaceNumber) override;
  int clearHalt(UsbDeviceHandle* handle, uint8_t endpoint) override;
  UsbTransfer* allocTransfer() override;
  void freeTransfer(UsbTransfer* transfer) override;
  int submitTransfer(UsbTransfer* transfer) override;
  int cancelTransfer(UsbTransfer* transfer) override;
  int handleEventsTimeoutCompleted(UsbContext* context, int timeoutMs, int* completed) override;
  // The emulated bus reports no hotplug events: the link polls it.
  bool hasHotplug() override { return false; }
  int hotplugRegister(UsbContext*, uint16_t, uint16_t, UsbHotplugCallback, void*, int*) override {
    return usb::kErrorNotSupported;
  }
  void hotplugDeregister(UsbContext*, int) override {}
  int bulkTransfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length,
                   int* transferred, unsigned int timeoutMs) override;

  // Lockstep clock: moves the unit's clock by `samples`; a packet is due at every multiple of 120.
  void advance(int samples);
  // Waits (up to `wait` each) for the host to have an IN transfer waiting, then moves the clock to
  // the next packet. Returns the packets delivered; stops early when the unit does not stream.
  int deliverPackets(int count, std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
  // Waits until an IN transfer is waiting for data.
  bool waitForInRequest(std::chrono::milliseconds wait);
  uint64_t clockSamples() const;

  // Faults.
  void unplug();
  void replug();
  // Pending and later IN transfers end with a stall until the next start command.
  void stallInEndpoint();
  // Start commands move 0 bytes (the unit does not answer) while set.
  void refuseStartCommands(bool refuse);
  // The next packet carries only `bytes` bytes (0..480).
  void shortenNextPacket(int bytes);
  // Real time: the next packet arrives this much late; the clock keeps its schedule.
  void delayNextPacket(std::chrono::microseconds delay);

  Stats stats() const;
  const OstrelUnit& unit() const { return device_.unit(); }
  // The last frame the unit received, sub-frame by sub-frame.
  SubFrame lastSubFrame(int index) const;
  // The last wave table the unit's oscillator (0..2) received.
  std::array<uint8_t, kTableLength> waveTable(int oscillator) const;
  // The kinds of the last OUT messages the unit received (up to 32), oldest first.
  std::vector<OutKind> recentOutKinds() const;
  // Called with each OUT message the unit takes, on the sending thread while the bus is locked, so
  // a test can act at an exact point of the sender's work; it must not call the bus.
  void observeOutMessages(std::function<void(OutKind)> observer);
  // Real time: `observer` (or nobody, with nullptr) hears of every tick and every packet taken.
  void observeTiming(TimingObserver* observer);
  // While streaming the unit sends these samples (a whole number of packets) over and over in
  // place of its sound model's, so a measurement of the host's side leaves the model's cost out;
  // an empty list brings the model back.
  void replayPackets(std::vector<int32_t> samples);

private:
  struct Transfer;
  struct Context;
  struct Handle;
  struct Packet {
    uint8_t bytes[kPacketBytes];
    int length = 0;
    std::chrono::steady_clock::time_point made{};
  };

  bool stale(const Handle* handle) const;
  bool mayUse(const Handle* handle) const;
  OutKind deliverOut(const uint8_t* data, int length, bool& refused);
  void complete(Transfer* transfer, usb::TransferStatus status, int actualLength);
  void fill(Transfer* transfer, const Packet& packet);
  void removePending(Transfer* transfer);
  void removeDone(Transfer* transfer);
  void endPendingIn(usb::TransferStatus status);
  void advanceLocked(int samples);
  void producePacket();
  void expireTimeouts();
  void startClock();
  void clockLoop();

  const Options options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable clockWake_;
  EmulatedDevice device_;

  bool plugged_ = true;
  uint32_t generation_ = 0;
  bool stalled_ = false;
  bool refuseStart_ = false;
  int shortNext_ = -1;
  std::chrono::microseconds delayNext_{0};
  uint64_t clock_ = 0;
  std::chrono::steady_clock::time_point tickTime_{};
  std::chrono::steady_clock::time_point clockOrigin_{};
  int deviceToken_ = 0;

  std::vector<Context*> contexts_;
  std::vector<Handle*> handles_;
  Handle* claimant_ = nullptr;
  std::vector<Transfer*> pendingIn_;
  int liveTransfers_ = 0;

  static constexpr int kFifoPackets = 4;
  Packet fifo_[kFifoPackets];
  int fifoHead_ = 0;
  int fifoCount_ = 0;
  int32_t renderBuffer_[kPacketSamples] = {};
  std::vector<uint8_t> replay_; // encoded packets
  size_t replayAt_ = 0;

  Stats stats_;
  static constexpr int kOutLog = 32;
  OutKind outLog_[kOutLog] = {};
  int64_t outLogged_ = 0;
  std::function<void(OutKind)> outObserver_;
  TimingObserver* timingObserver_ = nullptr;

  std::thread clockThread_;
  bool stopClock_ = false;
};

}  // namespace emu
