// The USB link to the synthesizer: finds and opens the device through a UsbTransport, runs the
// detached link thread that streams, reconnects after a loss and stops on request, and owns every
// buffer that crosses the link: the frame ring the engine fills, the sample ring the aligner reads,
// the history ring the tuner reads and the three wave-table messages.
//
// Threads: the audio thread writes frame slots, lengths and frameWriteIndex, reads the sample ring
// and grows the rings; the link thread makes every transport call and runs the completion
// handlers, which write the rings and move frameReadIndex; the parameter thread queues wave tables
// and starts and stops the link. Indices and flags are atomics, each written by one side: the
// audio thread asks for frames to be skipped and the link thread skips them. Growing the rings
// swaps them under ringLock, which the completion handlers hold while they touch a ring, so the
// link never uses a freed slot or an index beyond the new sizes.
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

  // Starts the detached link thread. Refused (false) while a previous thread is still running.
  bool startLinkThread();
  // A stop request: a signal to the running thread, never a wait.
  void requestStop() { running.store(false, std::memory_order_release); }
  // True from startLinkThread until the thread has finished its last step.
  bool linkThreadRunning() const { return threadAlive.load(std::memory_order_acquire); }
  // Written by the link thread only.
  LinkStatus linkStatus() const { return static_cast<LinkStatus>(status_.load(std::memory_order_acquire)); }

  int32_t openDevice();
  void createTransfers();
  void closeDevice();

  static void onSamplesReceived(UsbTransfer* transfer);
  static void onFrameSent(UsbTransfer* transfer);
  static void onTableSent(UsbTransfer* transfer);

  // Engine side: stores a packed 112-byte frame in `slot` and sets its length to 112. The caller
  // then advances frameWriteIndex.
  void writeFrame(int slot, const uint8_t* frame);
  // Tuner side: every slot carries `frame` (112 bytes).
  void fillAllFrames(const uint8_t* frame);
  // Copies the newest `count` received samples (at most kHistoryLength), oldest first.
  void copyNewestSamples(int32_t* out, int count);
  // Audio thread: the link drops the next `frames` queued frames before it sends another, never
  // the newest one; slots it drops that carry wave tables hand them on to the frame it sends.
  void requestFrameSkip(int32_t frames);
  uint32_t skipsRequested() const { return skipsRequested_.load(std::memory_order_relaxed); }
  // The position after the last packet; false when the link thread was writing it on every try,
  // and the parts may then be a packet apart.
  bool position(LinkPosition& out) const;
  // The clock that stamps each packet's arrival; set before the link thread starts.
  void setClock(Clock clock) { clock_ = clock; }
  // Copies the oscillator's 128-byte table into its message, writes the header, marks it pending.
  void queueWaveTable(int oscillator, const uint8_t* table);
  void resizeFrameRing(int count);
  // Grows the rings for a block that needs n incoming samples; true when they were re-created
  // (the plug-in then re-creates its audio work buffers with 2n samples). The larger sample ring
  // keeps the received samples and the read position's distance behind the newest one.
  bool resizeBuffers(int n);

  // Audio-thread views of the rings (valid until the audio thread itself grows them).
  const int32_t* sampleRing() const { return sampleRing_.get(); }
  int32_t frameSlotLength(int slot) const { return frameLength[slot].load(std::memory_order_acquire); }

  // ---- state shared with the engine, the aligner, the tuner and the plug-in ----
  std::atomic<bool> opened{false};
  std::atomic<bool> threadStarted{false};
  std::atomic<bool> running{false};  // the stop request: the link thread runs while it is true
  std::atomic<bool> busy{false};
  std::atomic<int32_t> sampleRingLength{kInitialSampleRingLength};
  std::atomic<int32_t> frameCount{kInitialFrameCount};
  std::unique_ptr<std::atomic<int32_t>[]> frameLength;
  double sampleReadPosition = 0.0;  // moved by the aligner on the audio thread only
  std::atomic<int32_t> historyWriteIndex{0};
  std::atomic<int32_t> sampleWriteIndex{0};
  std::atomic<int32_t> frameReadIndex{0};
  std::atomic<int32_t> frameWriteIndex{0};
  std::atomic<bool> streaming{false};
  std::array<std::atomic<bool>, 3> tablePending{};
  std::array<std::atomic<bool>, kMaxFrameSlots> frameCarriesTables{};
  std::atomic<int32_t> frameInFlight{0};
  std::atomic<int32_t> stallSeen{0};

  // Wave-table message i: command 3, oscillator i, 128 table bytes.
  uint8_t waveTableMessage[3][wire::kWaveTableMessageBytes] = {};
  int32_t historyRing[kHistoryLength] = {};

private:
  void linkThreadMain();
  void setStatus(LinkStatus status) { status_.store(static_cast<int32_t>(status), std::memory_order_release); }
  void askForRealTime();
  void watchForArrival();
  void waitForDevice();
  void endWatch();
  static void onArrival(UsbHotplugEvent event, void* self);
  static void onDeparture(UsbHotplugEvent event, void* self);
  // The bytes the command moved; `result`, when given, receives the transfer's code.
  int streamCommand(bool start, int* result = nullptr);
  void releaseDevice();
  void exitContext();
  void drainTransfers();
  void freeTransfers();
  void submitCounted(UsbTransfer* transfer);
  void resubmitAudio();
  void sleepMs(int ms) const;
  void publishPosition(int32_t sampleWrite, int32_t frameRead, bool resending, uint32_t skipsApplied,
                       int64_t packetTime);
  bool skipRequestedFrames(int32_t& slot, int32_t newest, int32_t count, uint32_t& applied);
  void swapRings(std::unique_ptr<int32_t[]> samples, int32_t sampleLength, std::unique_ptr<uint8_t[]> frames,
                 std::unique_ptr<std::atomic<int32_t>[]> lengths, int32_t slots);

  UsbTransport& transport;
  const Timing timing;
  UsbContext* context = nullptr;
  UsbTransfer* frameTransfer = nullptr;
  UsbTransfer* audioTransfer = nullptr;
  UsbTransfer* tableTransfer[3] = {nullptr, nullptr, nullptr};
  std::unique_ptr<uint8_t[]> frameRing_;
  uint8_t inBuffer[wire::kPacketBytes] = {};
  std::unique_ptr<int32_t[]> sampleRing_;
  UsbDeviceHandle* deviceHandle = nullptr;
  UsbDevice** deviceList = nullptr;

  std::mutex ringLock;
  std::atomic<bool> threadAlive{false};
  Clock clock_;
  // The position's parts besides the two indices, and the count that makes it one piece: odd
  // while a writer (the link thread, or the audio thread growing the rings, both under ringLock)
  // is changing it.
  std::atomic<uint32_t> positionSequence_{0};
  std::atomic<bool> resending_{false};
  std::atomic<int64_t> packetTime_{0};
  std::atomic<uint32_t> skipsRequested_{0}; // written by the audio thread only
  std::atomic<uint32_t> skipsApplied_{0};   // moved by the link thread only
  std::atomic<int32_t> status_{static_cast<int32_t>(LinkStatus::Off)};
  // Link thread only.
  int transfersInFlight = 0;
  bool closing = false;
  // A context of the thread's own that hears the unit arrive while the link searches (where the
  // bus reports hotplug events), and the opening's registration that hears it leave.
  UsbContext* watchContext = nullptr;
  int watchId = -1;
  int departureId = -1;
  bool arrived = false;
};
