#include "link/usbCom.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kFirstSubFrame = 16;
constexpr int kSubFrameBytes = 16;

std::unique_ptr<std::atomic<int32_t>[]> zeroedLengths(int count) {
  auto lengths = std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) lengths[i].store(0, std::memory_order_relaxed);
  return lengths;
}

std::unique_ptr<uint8_t[]> zeroedSlots(int count) {
  return std::make_unique<uint8_t[]>(static_cast<size_t>(count) * wire::kFrameBytes);
}

int64_t steadyClock() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

}  // namespace

usbCom::usbCom(UsbTransport& transport, Timing timing)
    : transport(transport),
      timing(timing),
      frameRing_(zeroedSlots(kInitialFrameCount)),
      frameLength_(zeroedLengths(kInitialFrameCount)),
      sampleRing_(std::make_unique<int32_t[]>(kInitialSampleRingLength)),
      clock_(steadyClock) {
  for (int i = 0; i < 3; ++i) wire::writeWaveTableHeader(i, waveTableMessage_[i]);
}

usbCom::~usbCom() {
  requestStop();
  // The thread is detached: wait until it has let go of everything before the buffers go.
  while (streaming() || busy_.load(std::memory_order_acquire) || linkThreadRunning())
    sleepMs(timing.destructorPollMs);
}

void usbCom::sleepMs(int ms) const {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool usbCom::startLinkThread() {
  if (threadAlive_.exchange(true, std::memory_order_acq_rel)) return false;
  // Set before the thread exists, so that a stop request made right after this call reaches it.
  running_.store(true, std::memory_order_release);
  try {
    std::thread([this] { linkThreadMain(); }).detach();
  } catch (...) {
    running_.store(false, std::memory_order_release);
    threadAlive_.store(false, std::memory_order_release);
    throw;
  }
  return true;
}

// ---- opening and closing ----

int32_t usbCom::openDevice() {
  int result = transport.init(&context);
  if (result < 0) {
    context = nullptr;
    setStatus(LinkStatus::NoDevice);
    return result;
  }
  const std::ptrdiff_t count = transport.getDeviceList(context, &deviceList);
  if (count < 0) {
    deviceList = nullptr;
    transport.exit(context);
    context = nullptr;
    setStatus(LinkStatus::NoDevice);
    return static_cast<int32_t>(count);
  }
  UsbDevice* unit = nullptr;
  for (std::ptrdiff_t i = 0; i < count && unit == nullptr; ++i) {
    UsbDeviceDescriptor descriptor;
    if (transport.getDeviceDescriptor(deviceList[i], &descriptor) == 0 && descriptor.idVendor == wire::kVendorId &&
        descriptor.idProduct == wire::kProductId)
      unit = deviceList[i];
  }
  // Opened from the list rather than by vendor and product, so that a refused open says why.
  if (unit) result = transport.open(unit, &deviceHandle);
  transport.freeDeviceList(deviceList, true);
  deviceList = nullptr;
  if (unit == nullptr || result < 0 || deviceHandle == nullptr) {
    deviceHandle = nullptr;
    transport.exit(context);
    context = nullptr;
    setStatus(result == usb::kErrorAccess ? LinkStatus::NoPermission : LinkStatus::NoDevice);
    return unit && result < 0 ? result : -1;
  }
  // Another program holding the interface is told apart and waited out, and so is a unit that
  // left between the listing and the claim; any other refused claim shows up as a failed start.
  const int claimed = transport.claimInterface(deviceHandle, wire::kInterface);
  if (claimed == usb::kErrorBusy || claimed == usb::kErrorNoDevice) {
    transport.close(deviceHandle);
    deviceHandle = nullptr;
    transport.exit(context);
    context = nullptr;
    setStatus(claimed == usb::kErrorBusy ? LinkStatus::InUse : LinkStatus::NoDevice);
    return claimed;
  }
  createTransfers();
  if (!audioTransfer || !frameTransfer || !tableTransfer[0] || !tableTransfer[1] || !tableTransfer[2]) {
    releaseDevice();
    return usb::kErrorNoMem;
  }
  if (transport.hasHotplug() &&
      transport.hotplugRegister(context, wire::kVendorId, wire::kProductId, onDeparture, this, &departureId) != 0)
    departureId = -1;
  opened_.store(true, std::memory_order_release);
  return 0;
}

void usbCom::createTransfers() {
  closing = false;
  packetWaiting_ = 0;
  audioTransfer = transport.allocTransfer();
  frameTransfer = transport.allocTransfer();
  for (auto& t : tableTransfer) t = transport.allocTransfer();
  if (audioTransfer)
    fillBulkTransfer(audioTransfer, deviceHandle, wire::kEndpointIn, inBuffer, wire::kPacketBytes, onSamplesReceived,
                     this, kTransferTimeoutMs);
  if (frameTransfer) {
    std::lock_guard lock(ringLock);
    const int slot = frameReadIndex_.load(std::memory_order_acquire);
    fillBulkTransfer(frameTransfer, deviceHandle, wire::kEndpointOut,
                     frameRing_.get() + static_cast<size_t>(slot) * wire::kFrameBytes, wire::kFrameBytes, onFrameSent,
                     this, kTransferTimeoutMs);
  }
  for (int i = 0; i < 3; ++i)
    if (tableTransfer[i])
      fillBulkTransfer(tableTransfer[i], deviceHandle, wire::kEndpointOut, waveTableMessage_[i],
                       wire::kWaveTableMessageBytes, onTableSent, this, kTransferTimeoutMs);
}

int usbCom::streamCommand(bool start, int* result) {
  auto command = wire::streamCommand(start);
  int moved = 0;
  const int r = transport.bulkTransfer(deviceHandle, wire::kEndpointOut, command.data(), wire::kStreamCommandBytes,
                                       &moved, kCommandTimeoutMs);
  if (result) *result = r;
  return moved;
}

void usbCom::submitCounted(UsbTransfer* transfer) {
  if (transport.submitTransfer(transfer) == 0) ++transfersInFlight;
}

// Transfers must not be freed in flight: cancel what is left and let the completions run.
void usbCom::drainTransfers() {
  closing = true;
  for (UsbTransfer* t : {audioTransfer, frameTransfer, tableTransfer[0], tableTransfer[1], tableTransfer[2]})
    if (t) transport.cancelTransfer(t);
  for (int round = 0; transfersInFlight > 0 && round < 30; ++round)
    transport.handleEventsTimeoutCompleted(context, timing.closeEventsMs, nullptr);
}

void usbCom::freeTransfers() {
  if (transfersInFlight > 0) return;  // a transfer the bus never returned: leak it rather than free it in flight
  for (UsbTransfer** t : {&audioTransfer, &frameTransfer, &tableTransfer[0], &tableTransfer[1], &tableTransfer[2]}) {
    if (*t) transport.freeTransfer(*t);
    *t = nullptr;
  }
}

void usbCom::exitContext() {
  if (departureId >= 0) transport.hotplugDeregister(context, departureId);
  departureId = -1;
  transport.exit(context);
  context = nullptr;
}

// After a loss: the device is gone or halted, so close it without the stop command.
void usbCom::releaseDevice() {
  if (context) drainTransfers();
  freeTransfers();
  if (deviceHandle) transport.close(deviceHandle);
  deviceHandle = nullptr;
  if (context) exitContext();
  opened_.store(false, std::memory_order_release);
}

void usbCom::closeDevice() {
  transport.handleEventsTimeoutCompleted(context, timing.closeEventsMs, nullptr);
  drainTransfers();
  freeTransfers();
  transport.releaseInterface(deviceHandle, wire::kInterface);
  transport.close(deviceHandle);
  deviceHandle = nullptr;
  exitContext();
  opened_.store(false, std::memory_order_release);
}

// ---- scheduling and hotplug (link thread) ----

// Packets come every 2.7 ms and the unit holds only a few: a link thread that the machine leaves
// waiting loses audio. Refused (no privilege), it runs as before.
void usbCom::askForRealTime() {
  if (timing.realtimePriority <= 0) return;
  sched_param param{};
  param.sched_priority = timing.realtimePriority;
  const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  static std::atomic<bool> said{false};
  if (refused != 0 && !said.exchange(true))
    std::printf("USB link runs without real-time scheduling (%s)\n", std::strerror(refused));
}

// The thread's own context hears arrivals; an opening's context hears departures. (Each context
// hears both: an arrival heard by an opening would end a later search before its time.)
void usbCom::onArrival(UsbHotplugEvent event, void* data) {
  if (event == UsbHotplugEvent::Arrived) static_cast<usbCom*>(data)->arrived = true;
}

void usbCom::onDeparture(UsbHotplugEvent event, void* data) {
  auto* self = static_cast<usbCom*>(data);
  // Gone: the connection closes and the search begins, as after a lost transfer.
  if (event == UsbHotplugEvent::Left) self->streaming_.store(false, std::memory_order_release);
}

void usbCom::watchForArrival() {
  if (!transport.hasHotplug() || transport.init(&watchContext) < 0) {
    watchContext = nullptr;
    return;
  }
  if (transport.hotplugRegister(watchContext, wire::kVendorId, wire::kProductId, onArrival, this, &watchId) != 0) {
    transport.exit(watchContext);
    watchContext = nullptr;
  }
}

void usbCom::endWatch() {
  if (watchContext == nullptr) return;
  transport.hotplugDeregister(watchContext, watchId);
  transport.exit(watchContext);
  watchContext = nullptr;
}

// Between attempts: the retry period, cut short when the bus reports the unit's arrival.
void usbCom::waitForDevice() {
  if (watchContext == nullptr) {
    sleepMs(timing.retryDelayMs);
    return;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timing.retryDelayMs);
  while (!arrived && running_.load(std::memory_order_acquire)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    int done = 0;
    transport.handleEventsTimeoutCompleted(watchContext, static_cast<int>(left.count()), &done);
  }
  arrived = false;
}

// ---- the link thread ----

void usbCom::linkThreadMain() {
  askForRealTime();
  watchForArrival();
  sleepMs(timing.startDelayMs);
  bool connectionOpen = false;
  bool startAccepted = false;
  while (running_.load(std::memory_order_acquire)) {
    if (streaming()) {
      if (packetWaiting_ > 0) {
        // Outside event handling the thread may wait for the audio thread to finish replacing
        // the rings.
        {
          std::lock_guard lock(ringLock);
          takePacket(packetWaiting_);
        }
        packetWaiting_ = 0;
        resubmitAudio();
      }
      transport.handleEventsTimeoutCompleted(context, timing.streamingEventsMs, nullptr);
      continue;
    }
    if (connectionOpen) {
      releaseDevice();
      connectionOpen = false;
    }
    busy_.store(true, std::memory_order_release);
    opened_.store(false, std::memory_order_release);
    startAccepted = false;
    if (openDevice() == 0) {
      // A halt stays on the unit's endpoint until it is cleared; uncleared, the stream would stall,
      // wait and reconnect over and over.
      if (stallSeen()) transport.clearHalt(deviceHandle, wire::kEndpointIn);
      int result = 0;
      const int moved = streamCommand(true, &result);
      if (moved == 0 && result == usb::kErrorNoDevice) {
        // Gone since it was opened: not a unit that does not answer, so the search goes on.
        releaseDevice();
        setStatus(LinkStatus::NoDevice);
        busy_.store(false, std::memory_order_release);
        continue;
      }
      if (moved == 0) {
        setStatus(LinkStatus::NoAnswer);
        busy_.store(false, std::memory_order_release);
        break;  // the device does not answer: the link stays down until it is started again
      }
      startAccepted = true;
      if (running_.load(std::memory_order_acquire)) {
        if (stallSeen()) {
          sleepMs(timing.stallDelayMs);
          stallSeen_.store(false, std::memory_order_release);
        }
        connectionOpen = true;
        streaming_.store(true, std::memory_order_release);
        setStatus(LinkStatus::Streaming);
        resubmitAudio();
      }
    } else {
      waitForDevice();
    }
    busy_.store(false, std::memory_order_release);
  }

  if (streaming()) {
    sleepMs(timing.stopDelayMs);
    closing = true;
    for (UsbTransfer* t : {audioTransfer, frameTransfer, tableTransfer[0], tableTransfer[1], tableTransfer[2]})
      transport.cancelTransfer(t);
    streamCommand(false);
    closeDevice();
    streaming_.store(false, std::memory_order_release);
  } else if (connectionOpen) {
    releaseDevice();
  } else if (opened()) {
    // Opened but never streamed (start refused, or stopped during the attempt). A start the device
    // accepted is answered with a stop so that it does not stream into nothing.
    if (startAccepted) streamCommand(false);
    closeDevice();
  }
  endWatch();
  if (linkStatus() != LinkStatus::NoAnswer) setStatus(LinkStatus::Off);
  // Last step: after this the thread touches nothing of this object.
  threadAlive_.store(false, std::memory_order_release);
}

// ---- completion handlers (link thread, inside event handling; no allocation, no waiting) ----

void usbCom::onSamplesReceived(UsbTransfer* t) {
  auto* self = static_cast<usbCom*>(t->userData);
  --self->transfersInFlight;
  // A packet that arrived just before the connection ends starts nothing new on it.
  if (self->closing) return;
  const int moved = std::clamp(t->actualLength, 0, wire::kPacketBytes);
  if (moved == 0) {
    if (t->status == usb::TransferStatus::Stall) {
      self->stallSeen_.store(true, std::memory_order_release);
      self->streaming_.store(false, std::memory_order_release);
    } else if (t->status != usb::TransferStatus::Cancelled) {
      self->streaming_.store(false, std::memory_order_release);
    }
    return;
  }
  std::unique_lock lock(self->ringLock, std::try_to_lock);
  if (!lock.owns_lock()) {
    // The rings are being replaced: the packet stays in inBuffer for the thread's loop.
    self->packetWaiting_ = moved;
    return;
  }
  self->takePacket(moved);
  lock.unlock();
  self->resubmitAudio();
}

void usbCom::takePacket(int bytes) {
  // Whole words only: the trailing bytes of a short packet are ignored.
  const int words = bytes / wire::kBytesPerSample;
  const int32_t ringLength = sampleRingLength_.load(std::memory_order_relaxed);
  int32_t s = sampleWriteIndex_.load(std::memory_order_relaxed);
  int32_t h = historyWriteIndex_.load(std::memory_order_relaxed);
  for (int i = 0; i < words; ++i) {
    const int32_t sample = wire::decodeSample(inBuffer + wire::kBytesPerSample * i);
    sampleRing_[s] = sample;
    historyRing_[h] = sample;
    s = s + 1 == ringLength ? 0 : s + 1;
    h = h + 1 == kHistoryLength ? 0 : h + 1;
  }
  historyWriteIndex_.store(h, std::memory_order_release);

  // One received packet releases exactly one frame: the hardware's clock paces the frames.
  const int32_t count = frameCount_.load(std::memory_order_relaxed);
  int32_t slot = frameReadIndex_.load(std::memory_order_relaxed);
  // The skips asked for before the frames written: a request counts frames written before it,
  // which are then all among those it may drop (read the other way round, frames written and
  // skips asked for in between would cut the request short).
  const uint32_t requested = skipsRequested_.load(std::memory_order_acquire);
  const int32_t written = frameWriteIndex_.load(std::memory_order_acquire);
  const int32_t newest = (written + count - 1) % count;
  uint32_t skipsApplied = skipsApplied_.load(std::memory_order_relaxed);
  bool carriesTables = skipRequestedFrames(slot, newest, count, requested, skipsApplied);
  uint8_t* frame = frameRing_.get() + static_cast<size_t>(slot) * wire::kFrameBytes;
  frameInFlight_.store(1, std::memory_order_release);
  frameTransfer->buffer = frame;
  frameTransfer->length = frameLength_[slot].load(std::memory_order_acquire);
  carriesTables = takeTableMark(slot) || carriesTables;
  if (carriesTables)
    for (int i = 0; i < 3; ++i)
      if (tablePending(i)) submitCounted(tableTransfer[i]);
  const int result = transport.submitTransfer(frameTransfer);
  if (result == 0)
    ++transfersInFlight;
  else if (result != usb::kErrorBusy)
    frameInFlight_.store(0, std::memory_order_release); // no completion will clear it

  const bool resending = slot == newest;
  if (resending) {
    // Nothing newer yet: the slot goes again on the next packet, holding its third control
    // sample over the first two, so the repeat continues from where the frame ended.
    std::memcpy(frame + kFirstSubFrame, frame + kFirstSubFrame + 2 * kSubFrameBytes, kSubFrameBytes);
    std::memcpy(frame + kFirstSubFrame + kSubFrameBytes, frame + kFirstSubFrame + 2 * kSubFrameBytes, kSubFrameBytes);
  }
  publishPosition(s, resending ? slot : (slot + 1 == count ? 0 : slot + 1), resending, skipsApplied, clock_());
}

// Without an audio transfer on the way nothing would ever complete again: a refused submission
// (the device went away in between) counts as a loss, so the link reconnects.
void usbCom::resubmitAudio() {
  if (transport.submitTransfer(audioTransfer) == 0)
    ++transfersInFlight;
  else
    streaming_.store(false, std::memory_order_release);
}

void usbCom::onFrameSent(UsbTransfer* t) {
  auto* self = static_cast<usbCom*>(t->userData);
  --self->transfersInFlight;
  self->frameInFlight_.store(0, std::memory_order_release);
}

void usbCom::onTableSent(UsbTransfer* t) {
  auto* self = static_cast<usbCom*>(t->userData);
  --self->transfersInFlight;
  for (int i = 0; i < 3; ++i)
    if (self->tableTransfer[i] == t)
      self->tablesSent_[i].store(self->tablesQueued_[i].load(std::memory_order_acquire), std::memory_order_release);
}

// ---- the link's position and frame skips ----

// Writers hold ringLock, so they never overlap one another; readers take no lock and try again
// when a writer was at work meanwhile. Every part is stored with release and loaded with acquire:
// a reader that sees any part of a new position also sees the count turned odd before it.
void usbCom::publishPosition(int32_t sampleWrite, int32_t frameRead, bool resending, uint32_t skipsApplied,
                             int64_t packetTime) {
  const uint32_t sequence = positionSequence_.load(std::memory_order_relaxed);
  positionSequence_.store(sequence + 1, std::memory_order_relaxed);
  sampleWriteIndex_.store(sampleWrite, std::memory_order_release);
  frameReadIndex_.store(frameRead, std::memory_order_release);
  resending_.store(resending, std::memory_order_release);
  skipsApplied_.store(skipsApplied, std::memory_order_release);
  packetTime_.store(packetTime, std::memory_order_release);
  positionSequence_.store(sequence + 2, std::memory_order_release);
}

bool usbCom::position(LinkPosition& out) const {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const uint32_t before = positionSequence_.load(std::memory_order_acquire);
    out.sampleWriteIndex = sampleWriteIndex_.load(std::memory_order_acquire);
    out.frameReadIndex = frameReadIndex_.load(std::memory_order_acquire);
    out.resending = resending_.load(std::memory_order_acquire);
    out.skipsApplied = skipsApplied_.load(std::memory_order_acquire);
    out.packetTime = packetTime_.load(std::memory_order_acquire);
    if ((before & 1u) == 0 && positionSequence_.load(std::memory_order_acquire) == before) return true;
  }
  return false;
}

void usbCom::requestFrameSkip(int32_t frames) {
  if (frames <= 0) return;
  skipsRequested_.store(skipsRequested_.load(std::memory_order_relaxed) + static_cast<uint32_t>(frames),
                        std::memory_order_release);
}

// Link thread, under ringLock: moves `slot` past the frames the audio thread asked to drop, up to
// the newest written one, and counts the request dealt with in `applied` (skips beyond the newest
// frame are dropped: the audio thread sees from the position what happened). True when a dropped
// slot was to carry the pending wave tables.
bool usbCom::skipRequestedFrames(int32_t& slot, int32_t newest, int32_t count, uint32_t requested, uint32_t& applied) {
  const uint32_t pending = requested - applied;
  applied = requested;
  const uint32_t behindNewest = static_cast<uint32_t>((newest - slot + count) % count);
  bool carriesTables = false;
  for (uint32_t skip = std::min(pending, behindNewest); skip > 0; --skip) {
    carriesTables = takeTableMark(slot) || carriesTables;
    slot = slot + 1 == count ? 0 : slot + 1;
  }
  return carriesTables;
}

// Two counts per slot, each with one writer: the audio thread's marks and the marks the link
// thread has taken. A slot carries the tables while they differ.
void usbCom::markFrameCarriesTables(int slot) {
  if (slot < 0 || slot >= kMaxFrameSlots) return;
  tableMarks_[slot].store(tableMarks_[slot].load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool usbCom::frameCarriesTables(int slot) const {
  if (slot < 0 || slot >= kMaxFrameSlots) return false;
  return tableMarks_[slot].load(std::memory_order_acquire) != tableMarksTaken_[slot].load(std::memory_order_acquire);
}

bool usbCom::takeTableMark(int slot) {
  const uint32_t marks = tableMarks_[slot].load(std::memory_order_acquire);
  if (marks == tableMarksTaken_[slot].load(std::memory_order_relaxed)) return false;
  tableMarksTaken_[slot].store(marks, std::memory_order_release);
  return true;
}

// ---- frames, tables and rings ----

void usbCom::writeFrame(int slot, const uint8_t* frame) {
  const int32_t count = frameCount_.load(std::memory_order_relaxed);
  if (slot < 0 || slot >= count) return;
  std::memcpy(frameRing_.get() + static_cast<size_t>(slot) * wire::kFrameBytes, frame, wire::kFrameBytes);
  frameLength_[slot].store(wire::kFrameBytes, std::memory_order_release);
}

void usbCom::fillAllFrames(const uint8_t* frame) {
  std::lock_guard lock(ringLock);
  const int32_t count = frameCount_.load(std::memory_order_relaxed);
  for (int slot = 0; slot < count; ++slot) {
    std::memcpy(frameRing_.get() + static_cast<size_t>(slot) * wire::kFrameBytes, frame, wire::kFrameBytes);
    frameLength_[slot].store(wire::kFrameBytes, std::memory_order_release);
  }
}

void usbCom::copyNewestSamples(int32_t* out, int count) {
  count = std::clamp(count, 0, kHistoryLength);
  std::lock_guard lock(ringLock);
  const int32_t end = historyWriteIndex_.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) out[i] = historyRing_[(end - count + i + kHistoryLength) % kHistoryLength];
}

// A count per oscillator for each side: the parameter thread counts the tables it queues, and the
// link thread, once a message has gone, takes every table queued so far as sent (the message holds
// the newest one).
void usbCom::queueWaveTable(int oscillator, const uint8_t* table) {
  if (oscillator < 0 || oscillator > 2) return;
  std::memcpy(waveTableMessage_[oscillator] + 2, table, wire::kWaveTableBytes);
  wire::writeWaveTableHeader(oscillator, waveTableMessage_[oscillator]);
  tablesQueued_[oscillator].store(tablesQueued_[oscillator].load(std::memory_order_relaxed) + 1,
                                  std::memory_order_release);
}

bool usbCom::tablePending(int oscillator) const {
  if (oscillator < 0 || oscillator > 2) return false;
  return tablesQueued_[oscillator].load(std::memory_order_acquire) !=
         tablesSent_[oscillator].load(std::memory_order_acquire);
}

void usbCom::swapRings(std::unique_ptr<int32_t[]> samples, int32_t sampleLength, double* readPosition,
                       std::unique_ptr<uint8_t[]> frames, std::unique_ptr<std::atomic<int32_t>[]> lengths,
                       int32_t slots) {
  {
    std::lock_guard lock(ringLock);
    if (samples) {
      // The larger ring holds the old one's samples at the same indices (the write index stays
      // within it), so the link thread's own index stays true, and the read position keeps its
      // distance behind the newest sample: the audio goes on without a gap.
      const int32_t written = sampleWriteIndex_.load(std::memory_order_relaxed);
      const int32_t oldLength = sampleRingLength_.load(std::memory_order_relaxed);
      for (int32_t back = 1; back <= oldLength; ++back)
        samples[(written - back + sampleLength) % sampleLength] = sampleRing_[(written - back + oldLength) % oldLength];
      double behind = written - *readPosition;
      if (!(behind >= 0.0)) behind += oldLength;
      *readPosition = written - behind;
      if (*readPosition < 0.0) *readPosition += sampleLength;
      if (!(*readPosition >= 0.0 && *readPosition < sampleLength)) *readPosition = 0.0;
      sampleRing_.swap(samples);
      sampleRingLength_.store(sampleLength, std::memory_order_release);
    }
    frameRing_.swap(frames);
    frameLength_.swap(lengths);
    frameCount_.store(slots, std::memory_order_release);
  }
  // The old rings go here, outside the lock, once the link can no longer reach them.
}

// Before the link thread starts (or after it ended) nothing else holds an index: the ring may
// then also shrink, and the link's indices start again at its first slot.
bool usbCom::resizeFrameRing(int count) {
  if (linkThreadRunning()) return false;
  count = std::clamp(count, 1, kMaxFrameSlots);
  {
    std::lock_guard lock(ringLock);
    frameWriteIndex_.store(0, std::memory_order_release);
    publishPosition(sampleWriteIndex_.load(std::memory_order_relaxed), 0, false,
                    skipsApplied_.load(std::memory_order_relaxed), packetTime_.load(std::memory_order_relaxed));
  }
  swapRings(nullptr, 0, nullptr, zeroedSlots(count), zeroedLengths(count), count);
  return true;
}

bool usbCom::resizeBuffers(int n, double& readPosition) {
  if (n <= sampleRingLength_.load(std::memory_order_relaxed) / 2) return false;
  // Past 2205 slots the per-slot table flags run out; the sample ring still follows n. The frame
  // ring never shrinks while the link thread may hold a slot of it.
  const int32_t slots = std::clamp(1 + n / 20, frameCount_.load(std::memory_order_relaxed), kMaxFrameSlots);
  swapRings(std::make_unique<int32_t[]>(static_cast<size_t>(2) * n), 2 * n, &readPosition, zeroedSlots(slots),
            zeroedLengths(slots), slots);
  return true;
}
