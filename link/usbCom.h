// The USB link to the synthesizer: finds and opens the device through a UsbTransport, runs the
// detached link thread that streams, reconnects after a loss and stops on request, and owns every
// buffer that crosses the link: the frame ring the engine fills, the sample ring the aligner reads,
// the history ring the tuner reads and the three wave-table messages.
//
// Threads: the audio thread writes frame slots and the frame write index, reads the sample ring
// and grows the rings; the link thread makes every transport call and runs the completion
// handlers, which write the rings and move the sample write and frame read indices; the parameter
// thread queues wave tables and starts and stops the link. Its state is private and each index or
// flag has one writing thread: the audio thread asks for frames to be skipped and marks the slots
// that carry wave tables, and the link thread skips them and takes the marks. Growing the rings
// swaps them under ringLock and keeps every index of the link thread true in the new rings (they
// only grow, the received samples keep their indices); a completion handler that finds the lock
// taken leaves its packet to the link thread's loop rather than wait, so the link never uses a
// freed slot and its event handling never blocks. During a tuning run the tuning thread fills the
// frame slots in place of the audio thread, which writes none while the run lasts.
#pragma once

#include "link/LinkPosition.h"
#include "link/LinkStatus.h"
#include "link/UsbTransport.h"
#include "link/WireFormat.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The link thread's waits and scheduling. The defaults are the link's behaviour; tests may shorten
// the waits or run the thread without real-time scheduling.
struct UsbLinkTiming {
  // SCHED_FIFO priority of the link thread, below JACK's audio threads; 0 keeps normal scheduling.
  int realtimePriority = 3;
  int startDelayMs = 100;
  int retryDelayMs = 500;
  int stallDelayMs = 2000;
  int stopDelayMs = 40;
  int streamingEventsMs = 60000;
  int closeEventsMs = 35;
  int destructorPollMs = 50;
};

class usbCom {
public:
  static constexpr int kHistoryLength = 16384;
  static constexpr int kMaxFrameSlots = 2205;
  static constexpr int kInitialSampleRingLength = 1024;
  static constexpr int kInitialFrameCount = 32;
  static constexpr int kTransferTimeoutMs = 30;
  static constexpr int kCommandTimeoutMs = 5;

  using Timing = UsbLinkTiming;
  using Clock = int64_t (*)(); // 100 ns units

  explicit usbCom(UsbTransport& transport, Timing timing = Timing{});
  ~usbCom();
  usbCom(const usbCom&) = delete;
  usbCom& operator=(const usbCom&) = delete;

  // ---- start and stop ----
  // Starts the detached link thread. Refused (false) while a previous thread is still running.
  bool startLinkThread();
  // A stop request: a signal to the running thread, never a wait.
  void requestStop() { running_.store(false, std::memory_order_release); }
  // True from startLinkThread until the thread has finished its last step.
  bool linkThreadRunning() const { return threadAlive_.load(std::memory_order_acquire); }
  // The clock that stamps each packet's arrival; set before the link thread starts.
  void setClock(Clock clock) { clock_ = clock; }
  // Opens the unit and claims its interface, as the link thread does before each start; 0 when it
  // can be had.
  int32_t openDevice();

  // ---- status, written by the link thread ----
  LinkStatus linkStatus() const { return static_cast<LinkStatus>(status_.load(std::memory_order_acquire)); }
  bool streaming() const { return streaming_.load(std::memory_order_acquire); }
  bool opened() const { return opened_.load(std::memory_order_acquire); }
  // A stalled IN endpoint that the next start clears and waits out.
  bool stallSeen() const { return stallSeen_.load(std::memory_order_acquire); }

  // ---- frames in: the audio thread writes slots and the write index ----
  int32_t frameCount() const { return frameCount_.load(std::memory_order_acquire); }
  int32_t frameWriteIndex() const { return frameWriteIndex_.load(std::memory_order_acquire); }
  // The slot the link sends next (moved by the link thread only).
  int32_t frameReadIndex() const { return frameReadIndex_.load(std::memory_order_acquire); }
  // Stores a packed 112-byte frame in `slot` and sets its length to 112. The caller then moves
  // the write index past it.
  void writeFrame(int slot, const uint8_t* frame);
  void setFrameWriteIndex(int32_t slot) { frameWriteIndex_.store(slot, std::memory_order_release); }
  int32_t frameSlotLength(int slot) const { return frameLength_[slot].load(std::memory_order_acquire); }
  // A frame is on its way to the unit (set and cleared by the link thread).
  bool frameInFlight() const { return frameInFlight_.load(std::memory_order_acquire) != 0; }
  // The pending wave tables go out just before the frame of `slot`.
  void markFrameCarriesTables(int slot);
  bool frameCarriesTables(int slot) const;
  // The link drops the next `frames` queued frames before it sends another, never the newest
  // one; slots it drops that carry wave tables hand them on to the frame it sends.
  void requestFrameSkip(int32_t frames);
  uint32_t skipsRequested() const { return skipsRequested_.load(std::memory_order_relaxed); }
  // A ring of `count` empty slots, the indices at its first; refused (false) while the link thread
  // runs, which may hold a slot of the old ring.
  bool resizeFrameRing(int count);
  // Tuner side: every slot carries `frame` (112 bytes).
  void fillAllFrames(const uint8_t* frame);

  // ---- samples out ----
  // The position after the last packet; false when the link thread was writing it on every try,
  // and the parts may then be a packet apart.
  bool position(LinkPosition& out) const;
  // Audio-thread views of the sample ring (valid until the audio thread itself grows it).
  const int32_t* sampleRing() const { return sampleRing_.get(); }
  int32_t sampleRingLength() const { return sampleRingLength_.load(std::memory_order_acquire); }
  // Grows the rings for a block that needs n incoming samples; true when they were re-created
  // (the plug-in then re-creates its audio work buffers with 2n samples). The larger sample ring
  // keeps the received samples at their indices, and `readPosition` keeps its distance behind the
  // newest one; the frame ring grows to 1 + n / 20 empty slots and never shrinks.
  bool resizeBuffers(int n, double& readPosition);
  // Copies the newest `count` received samples (at most kHistoryLength), oldest first.
  void copyNewestSamples(int32_t* out, int count);
  int32_t historyWriteIndex() const { return historyWriteIndex_.load(std::memory_order_acquire); }

  // ---- wave tables (the parameter thread queues, the link thread sends) ----
  // Copies the oscillator's 128-byte table into its message, writes the header, marks it pending.
  void queueWaveTable(int oscillator, const uint8_t* table);
  // Queued and not yet sent whole.
  bool tablePending(int oscillator) const;
  // Wave-table message i: command 3, oscillator i, 128 table bytes.
  const uint8_t* waveTableMessage(int oscillator) const { return waveTableMessage_[oscillator]; }

private:
  void linkThreadMain();
  void setStatus(LinkStatus status) { status_.store(static_cast<int32_t>(status), std::memory_order_release); }
  void askForRealTime();
  void watchForArrival();
  void waitForDevice();
  void endWatch();
  static void onArrival(UsbHotplugEvent event, void* self);
  static void onDeparture(UsbHotplugEvent event, void* self);
  static void onSamplesReceived(UsbTransfer* transfer);
  static void onFrameSent(UsbTransfer* transfer);
  static void onTableSent(UsbTransfer* transfer);
  void createTransfers();
  void closeDevice();
  // The bytes the command moved; `result`, when given, receives the transfer's code.
  int streamCommand(bool start, int* result = nullptr);
  void releaseDevice();
  void exitContext();
  void drainTransfers();
  void freeTransfers();
  void submitCounted(UsbTransfer* transfer);
  void resubmitAudio();
  void sleepMs(int ms) const;
  // A received packet of `bytes` bytes, under ringLock: its samples into the rings, the next frame
  // (and the wave tables it carries) out, the position published.
  void takePacket(int bytes);
  void publishPosition(int32_t sampleWrite, int32_t frameRead, bool resending, uint32_t skipsApplied,
                       int64_t packetTime);
  bool skipRequestedFrames(int32_t& slot, int32_t newest, int32_t count, uint32_t requested, uint32_t& applied);
  // True when the slot was marked to carry the wave tables since the link last looked (link thread).
  bool takeTableMark(int slot);
  void swapRings(std::unique_ptr<int32_t[]> samples, int32_t sampleLength, double* readPosition,
                 std::unique_ptr<uint8_t[]> frames, std::unique_ptr<std::atomic<int32_t>[]> lengths, int32_t slots);

  UsbTransport& transport;
  const Timing timing;
  UsbContext* context = nullptr;
  UsbTransfer* frameTransfer = nullptr;
  UsbTransfer* audioTransfer = nullptr;
  UsbTransfer* tableTransfer[3] = {nullptr, nullptr, nullptr};
  std::unique_ptr<uint8_t[]> frameRing_;
  std::unique_ptr<std::atomic<int32_t>[]> frameLength_;
  uint8_t inBuffer[wire::kPacketBytes] = {};
  std::unique_ptr<int32_t[]> sampleRing_;
  int32_t historyRing_[kHistoryLength] = {};
  uint8_t waveTableMessage_[3][wire::kWaveTableMessageBytes] = {};
  UsbDeviceHandle* deviceHandle = nullptr;
  UsbDevice** deviceList = nullptr;

  // Every index and flag has one writing thread.
  // The controlling thread (start and stop):
  std::atomic<bool> running_{false}; // the stop request: the link thread runs while it is true
  // The audio thread (it also replaces the rings, under ringLock, leaving the link thread's
  // indices as they are):
  std::atomic<int32_t> sampleRingLength_{kInitialSampleRingLength};
  std::atomic<int32_t> frameCount_{kInitialFrameCount};
  std::atomic<int32_t> frameWriteIndex_{0};
  std::atomic<uint32_t> skipsRequested_{0};
  std::array<std::atomic<uint32_t>, kMaxFrameSlots> tableMarks_{};
  // The parameter thread:
  std::array<std::atomic<uint32_t>, 3> tablesQueued_{};
  // The link thread:
  std::atomic<bool> threadAlive_{false}; // also set by startLinkThread before the thread exists
  std::atomic<bool> opened_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<bool> stallSeen_{false};
  std::atomic<int32_t> frameInFlight_{0};
  std::atomic<int32_t> historyWriteIndex_{0};
  std::atomic<int32_t> sampleWriteIndex_{0};
  std::atomic<int32_t> frameReadIndex_{0};
  std::atomic<bool> resending_{false};
  std::atomic<int64_t> packetTime_{0};
  std::atomic<uint32_t> skipsApplied_{0};
  std::array<std::atomic<uint32_t>, kMaxFrameSlots> tableMarksTaken_{};
  std::array<std::atomic<uint32_t>, 3> tablesSent_{};
  std::atomic<int32_t> status_{static_cast<int32_t>(LinkStatus::Off)};
  // The count that makes the position one piece: odd while its writer (the link thread, or
  // resizeFrameRing before it starts, both under ringLock) is changing it.
  std::atomic<uint32_t> positionSequence_{0};

  std::mutex ringLock;
  Clock clock_;
  // Link thread only.
  int transfersInFlight = 0;
  bool closing = false;
  // A packet whose handler found the rings being replaced: the thread's loop takes it.
  int packetWaiting_ = 0;
  // A context of the thread's own that hears the unit arrive while the link searches (where the
  // bus reports hotplug events), and the opening's registration that hears it leave.
  UsbContext* watchContext = nullptr;
  int watchId = -1;
  int departureId = -1;
  bool arrived = false;
};
