/*
 * Emulates a libusb-style bus around one EmulatedDevice, with every state change made under
 * mutex_. OUT transfers and bulk writes reach the device and complete at once, while IN transfers
 * wait in pendingIn_ until a packet is produced on a 120-sample boundary of the unit's clock, or
 * take one already queued in a four-packet FIFO. Completions are queued per context, and their
 * callbacks run only inside handleEventsTimeoutCompleted with the lock released. The clock moves
 * through advance or deliverPackets in lockstep, or from a thread that the first init starts in
 * real time.
 */
#include "emu/EmulatedTransport.h"

#include <algorithm>
#include <cstring>

namespace emu {

using usb::TransferStatus;

struct EmulatedTransport::Context {
  // Completed transfers waiting for their callbacks, oldest first.
  Transfer* doneHead = nullptr;
  // The done queue is singly linked through nextDone; doneTail lets complete append without a walk
  // and is null whenever doneHead is.
  Transfer* doneTail = nullptr;
};

// A handle works only while it is listed in handles_, the device is plugged and its generation
// equals generation_; context becomes null when that context exits, and submitTransfer then
// refuses the handle.
struct EmulatedTransport::Handle {
  Context* context = nullptr;
  uint32_t generation = 0;
};

// Idle transfers may be submitted, Pending ones sit in pendingIn_, and Done ones sit in their
// owner's done queue until event handling takes them; owner is set at each submit.
struct EmulatedTransport::Transfer : UsbTransfer {
  enum class State { Idle, Pending, Done };
  State state = State::Idle;
  Context* owner = nullptr;
  Transfer* nextDone = nullptr;
  // When an IN transfer times out: on the unit's clock in lockstep, on the host's clock in real
  // time (where a late packet must be able to miss its transfer).
  bool hasDeadline = false;
  uint64_t deadline = 0;
  std::chrono::steady_clock::time_point wallDeadline;
  // When the packet it carries was made (real time).
  std::chrono::steady_clock::time_point made{};
};

namespace {

// The single device is identified by the address of deviceToken_; its value is never read.
UsbDevice* asDevice(int* token) { return reinterpret_cast<UsbDevice*>(token); }

}  // namespace

EmulatedTransport::EmulatedTransport(Options options) : options_(options), device_(options.seed) {
  pendingIn_.reserve(8);
}

// The clock thread runs advanceLocked under mutex_, so it is stopped and joined before handles and
// contexts are deleted.
EmulatedTransport::~EmulatedTransport() {
  {
    std::lock_guard lock(mutex_);
    stopClock_ = true;
  }
  clockWake_.notify_all();
  if (clockThread_.joinable()) clockThread_.join();
  for (Handle* h : handles_) delete h;
  for (Context* c : contexts_) delete c;
}

// ---- contexts, devices, handles ----

int EmulatedTransport::init(UsbContext** context) {
  if (context == nullptr) return usb::kErrorInvalidParam;
  std::lock_guard lock(mutex_);
  auto* c = new Context;
  contexts_.push_back(c);
  *context = reinterpret_cast<UsbContext*>(c);
  // Only the first real-time init starts the thread; startClock returns early once the thread
  // exists.
  if (options_.clock == Clock::RealTime) startClock();
  return usb::kSuccess;
}

void EmulatedTransport::exit(UsbContext* context) {
  auto* c = reinterpret_cast<Context*>(context);
  std::lock_guard lock(mutex_);
  auto it = std::find(contexts_.begin(), contexts_.end(), c);
  // An unknown context is ignored. Handles on it stay open without a context, its queued
  // completions are dropped without callbacks, and its pending IN transfers return to Idle, each
  // counted as misuse.
  if (it == contexts_.end()) return;
  for (Handle* h : handles_)
    if (h->context == c) {
      ++stats_.exitedWithOpenHandles;
      h->context = nullptr;
    }
  while (c->doneHead) removeDone(c->doneHead);
  // Iterates over a copy because removePending erases from pendingIn_.
  for (Transfer* t : std::vector<Transfer*>(pendingIn_))
    if (t->owner == c) {
      ++stats_.freedInFlight;
      removePending(t);
      t->state = Transfer::State::Idle;
    }
  contexts_.erase(it);
  delete c;
}

std::ptrdiff_t EmulatedTransport::getDeviceList(UsbContext* context, UsbDevice*** list) {
  if (list == nullptr) return usb::kErrorInvalidParam;
  std::lock_guard lock(mutex_);
  // Two slots keep the list null-terminated with the one possible device; unplugged, the count is
  // 0 and the list holds only the terminator.
  auto* entries = new UsbDevice*[2]{nullptr, nullptr};
  std::ptrdiff_t count = 0;
  if (plugged_) entries[count++] = asDevice(&deviceToken_);
  *list = entries;
  return count;
}

void EmulatedTransport::freeDeviceList(UsbDevice** list, bool) { delete[] list; }

int EmulatedTransport::getDeviceDescriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) {
  if (device != asDevice(&deviceToken_) || descriptor == nullptr) return usb::kErrorInvalidParam;
  descriptor->idVendor = kVendorId;
  descriptor->idProduct = kProductId;
  return usb::kSuccess;
}

UsbDeviceHandle* EmulatedTransport::openDeviceWithVidPid(UsbContext* context, uint16_t vendorId,
                                                         uint16_t productId) {
  auto* c = reinterpret_cast<Context*>(context);
  std::lock_guard lock(mutex_);
  if (!plugged_ || vendorId != kVendorId || productId != kProductId) return nullptr;
  if (std::find(contexts_.begin(), contexts_.end(), c) == contexts_.end()) return nullptr;
  // The handle records the current generation, so it goes stale after an unplug and replug.
  auto* h = new Handle{c, generation_};
  handles_.push_back(h);
  return reinterpret_cast<UsbDeviceHandle*>(h);
}

int EmulatedTransport::open(UsbDevice* device, UsbDeviceHandle** handle) {
  if (handle == nullptr) return usb::kErrorInvalidParam;
  *handle = nullptr;
  if (device != asDevice(&deviceToken_)) return usb::kErrorNoDevice;
  std::lock_guard lock(mutex_);
  if (!plugged_ || contexts_.empty()) return usb::kErrorNoDevice;
  // The new handle is bound to the most recently created context.
  auto* h = new Handle{contexts_.back(), generation_};
  handles_.push_back(h);
  *handle = reinterpret_cast<UsbDeviceHandle*>(h);
  return usb::kSuccess;
}

void EmulatedTransport::close(UsbDeviceHandle* handle) {
  auto* h = reinterpret_cast<Handle*>(handle);
  std::lock_guard lock(mutex_);
  auto it = std::find(handles_.begin(), handles_.end(), h);
  // Closing an unknown handle does nothing; closing the claimant also drops the claim.
  if (it == handles_.end()) return;
  // libusb would leave such transfers dangling; count the misuse and forget them.
  for (Transfer* t : std::vector<Transfer*>(pendingIn_))
    if (t->devHandle == handle) {
      ++stats_.closedWithTransfersInFlight;
      removePending(t);
      t->state = Transfer::State::Idle;
    }
  if (claimant_ == h) claimant_ = nullptr;
  handles_.erase(it);
  delete h;
}

// A handle is stale when null, unplugged, from an older generation, or already closed.
bool EmulatedTransport::stale(const Handle* h) const {
  return h == nullptr || !plugged_ || h->generation != generation_ ||
         std::find(handles_.begin(), handles_.end(), h) == handles_.end();
}

// Another handle holding the interface keeps this one off the endpoints.
bool EmulatedTransport::mayUse(const Handle* h) const { return claimant_ == nullptr || claimant_ == h; }

int EmulatedTransport::claimInterface(UsbDeviceHandle* handle, int interfaceNumber) {
  auto* h = reinterpret_cast<Handle*>(handle);
  std::lock_guard lock(mutex_);
  // Order of refusals: a stale handle gets NoDevice, a wrong interface NotFound, another claimant
  // Busy; the current claimant may claim again.
  if (stale(h)) return usb::kErrorNoDevice;
  if (interfaceNumber != kInterfaceNumber) return usb::kErrorNotFound;
  if (!mayUse(h)) return usb::kErrorBusy;
  claimant_ = h;
  return usb::kSuccess;
}

int EmulatedTransport::releaseInterface(UsbDeviceHandle* handle, int interfaceNumber) {
  auto* h = reinterpret_cast<Handle*>(handle);
  std::lock_guard lock(mutex_);
  // The claim is dropped before staleness is checked, so a NoDevice result still leaves the
  // interface free.
  if (interfaceNumber != kInterfaceNumber || claimant_ != h) return usb::kErrorNotFound;
  claimant_ = nullptr;
  return stale(h) ? usb::kErrorNoDevice : usb::kSuccess;
}

int EmulatedTransport::clearHalt(UsbDeviceHandle* handle, uint8_t endpoint) {
  auto* h = reinterpret_cast<Handle*>(handle);
  std::lock_guard lock(mutex_);
  if (stale(h)) return usb::kErrorNoDevice;
  if (endpoint != kInEndpoint && endpoint != kOutEndpoint) return usb::kErrorNotFound;
  // Only the IN endpoint can be stalled; clearing the OUT endpoint is accepted and changes
  // nothing. A start command also clears the stall.
  if (endpoint == kInEndpoint) stalled_ = false;
  return usb::kSuccess;
}

// ---- transfers ----

UsbTransfer* EmulatedTransport::allocTransfer() {
  std::lock_guard lock(mutex_);
  ++liveTransfers_;
  return new Transfer;
}

void EmulatedTransport::freeTransfer(UsbTransfer* transfer) {
  if (transfer == nullptr) return;
  auto* t = static_cast<Transfer*>(transfer);
  std::lock_guard lock(mutex_);
  // Unlinking a pending or done transfer before deleting it keeps later packets and event handling
  // off the freed transfer; either case counts as misuse.
  if (t->state == Transfer::State::Pending) {
    ++stats_.freedInFlight;
    removePending(t);
  } else if (t->state == Transfer::State::Done) {
    ++stats_.freedInFlight;
    removeDone(t);
  }
  --liveTransfers_;
  delete t;
}

// Requires owner to be set by submitTransfer. Appends to the owner's done queue and wakes
// handleEventsTimeoutCompleted and the lockstep waiters.
void EmulatedTransport::complete(Transfer* t, TransferStatus status, int actualLength) {
  t->status = status;
  t->actualLength = actualLength;
  t->state = Transfer::State::Done;
  t->nextDone = nullptr;
  Context* c = t->owner;
  if (c->doneTail) c->doneTail->nextDone = t; else c->doneHead = t;
  c->doneTail = t;
  changed_.notify_all();
}

void EmulatedTransport::removePending(Transfer* t) {
  pendingIn_.erase(std::remove(pendingIn_.begin(), pendingIn_.end(), t), pendingIn_.end());
}

void EmulatedTransport::removeDone(Transfer* t) {
  Context* c = t->owner;
  Transfer* previous = nullptr;
  // Linear search; the transfer is set Idle even if it is not found in the queue.
  for (Transfer* x = c->doneHead; x; previous = x, x = x->nextDone) {
    if (x != t) continue;
    (previous ? previous->nextDone : c->doneHead) = x->nextDone;
    if (c->doneTail == x) c->doneTail = previous;
    break;
  }
  t->state = Transfer::State::Idle;
  t->nextDone = nullptr;
}

void EmulatedTransport::endPendingIn(TransferStatus status) {
  for (Transfer* t : pendingIn_) complete(t, status, 0);
  pendingIn_.clear();
}

OutKind EmulatedTransport::deliverOut(const uint8_t* data, int length, bool& refused) {
  refused = false;
  // A refused start never reaches the device, the log or the observer; a negative length reaches
  // the device as 0 bytes.
  if (length > 0 && data == nullptr) return OutKind::Malformed;
  if (refuseStart_ && parseOutMessage(data, static_cast<size_t>(length)).kind == OutKind::StreamStart) {
    refused = true;
    return OutKind::StreamStart;
  }
  const OutKind kind = device_.receive(data, static_cast<size_t>(std::max(length, 0)));
  outLog_[outLogged_++ % kOutLog] = kind;
  if (outObserver_) outObserver_(kind);
  // Start and stop discard queued packets, so audio from before the command never fills a later IN
  // transfer.
  if (kind == OutKind::StreamStart) stalled_ = false;
  if (kind == OutKind::StreamStart || kind == OutKind::StreamStop) fifoCount_ = 0;
  return kind;
}

int EmulatedTransport::submitTransfer(UsbTransfer* transfer) {
  if (transfer == nullptr) return usb::kErrorInvalidParam;
  auto* t = static_cast<Transfer*>(transfer);
  std::lock_guard lock(mutex_);
  // A transfer in flight is refused before the handle is checked, and each such refusal is
  // counted.
  if (t->state != Transfer::State::Idle) {
    ++stats_.busyRefusals;
    return usb::kErrorBusy;
  }
  auto* h = reinterpret_cast<Handle*>(t->devHandle);
  if (stale(h) || h->context == nullptr) return usb::kErrorNoDevice;
  if (!mayUse(h)) return usb::kErrorBusy;
  if (t->length < 0) return usb::kErrorInvalidParam;
  t->owner = h->context;
  t->actualLength = 0;
  if (t->endpoint == kOutEndpoint) {
    bool refused = false;
    deliverOut(t->buffer, t->length, refused);
    // A refused start ends like an unanswered unit: TimedOut with 0 bytes.
    complete(t, refused ? TransferStatus::TimedOut : TransferStatus::Completed, refused ? 0 : t->length);
    return usb::kSuccess;
  }
  if (t->endpoint != kInEndpoint) return usb::kErrorNotFound;
  t->state = Transfer::State::Pending;
  t->hasDeadline = t->timeoutMs != 0;
  // The timeout is rounded up to whole samples: with 44100 samples per second, 1 ms gives (44100 +
  // 999) / 1000 = 45 samples and 1000 ms gives 44100. A timeout of 0 sets no deadline.
  t->deadline = clock_ + (uint64_t{t->timeoutMs} * kSampleRate + 999) / 1000;
  t->wallDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(t->timeoutMs);
  // A stall wins over queued data, and the oldest queued packet is taken before the transfer is
  // left waiting.
  if (stalled_) {
    complete(t, TransferStatus::Stall, 0);
  } else if (fifoCount_ > 0) {
    fill(t, fifo_[fifoHead_]);
    fifoHead_ = (fifoHead_ + 1) % kFifoPackets;
    --fifoCount_;
  } else {
    pendingIn_.push_back(t);
    changed_.notify_all();
  }
  return usb::kSuccess;
}

int EmulatedTransport::cancelTransfer(UsbTransfer* transfer) {
  if (transfer == nullptr) return usb::kErrorInvalidParam;
  auto* t = static_cast<Transfer*>(transfer);
  std::lock_guard lock(mutex_);
  if (t->state != Transfer::State::Pending) return usb::kErrorNotFound;
  removePending(t);
  complete(t, TransferStatus::Cancelled, 0);
  return usb::kSuccess;
}

int EmulatedTransport::handleEventsTimeoutCompleted(UsbContext* context, int timeoutMs, int* completed) {
  auto* c = reinterpret_cast<Context*>(context);
  // A negative timeout counts as zero, so the call returns at once when nothing is done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::unique_lock lock(mutex_);
  if (std::find(contexts_.begin(), contexts_.end(), c) == contexts_.end()) return usb::kErrorInvalidParam;
  for (;;) {
    if (completed && *completed) return usb::kSuccess;
    // The batch is counted up front, so completions a callback causes, such as a resubmitted OUT
    // transfer finishing at once, wait for the next batch.
    if (!changed_.wait_until(lock, deadline, [&] { return c->doneHead != nullptr; })) return usb::kSuccess;
    // One batch: the completions present now. A transfer stays in flight until its own callback
    // runs, exactly as libusb reports it.
    int batch = 0;
    for (Transfer* t = c->doneHead; t; t = t->nextDone) ++batch;
    while (batch-- > 0 && c->doneHead) {
      Transfer* t = c->doneHead;
      removeDone(t);
      // Only real-time IN completions that carried data are reported to the timing observer.
      if (timingObserver_ && options_.clock == Clock::RealTime && t->endpoint == kInEndpoint && t->actualLength > 0)
        timingObserver_->packetTaken(t->made);
      // The lock is released around the callback so it can submit, cancel or free transfers, which
      // all take mutex_.
      lock.unlock();
      if (t->callback) t->callback(t);
      lock.lock();
      // A callback may have exited the context, which is then deleted, so nothing of it is touched
      // afterwards.
      if (std::find(contexts_.begin(), contexts_.end(), c) == contexts_.end()) return usb::kSuccess;
    }
    // Without a completion flag one batch is handled; with one, batches repeat until the flag is
    // set or the deadline passes.
    if (completed == nullptr) return usb::kSuccess;
  }
}

int EmulatedTransport::bulkTransfer(UsbDeviceHandle* handle, uint8_t endpoint, uint8_t* data, int length,
                                    int* transferred, unsigned int) {
  if (transferred) *transferred = 0;
  auto* h = reinterpret_cast<Handle*>(handle);
  std::lock_guard lock(mutex_);
  if (stale(h)) return usb::kErrorNoDevice;
  // Only synchronous OUT writes are emulated; the timeout argument is ignored and a refused start
  // returns a timeout with 0 transferred.
  if (endpoint != kOutEndpoint || length < 0) return usb::kErrorInvalidParam;
  if (!mayUse(h)) return usb::kErrorBusy;
  bool refused = false;
  deliverOut(data, length, refused);
  if (refused) return usb::kErrorTimeout;
  if (transferred) *transferred = length;
  return usb::kSuccess;
}

// ---- the unit's clock ----

void EmulatedTransport::replayPackets(std::vector<int32_t> samples) {
  // Encoded once here, so that sending them costs the unit a copy.
  const size_t packets = samples.size() / kPacketSamples;
  // A trailing partial packet is dropped: 250 samples give 2 packets of 120, and the last 10
  // samples are lost.
  std::vector<uint8_t> bytes(packets * kPacketBytes);
  for (size_t p = 0; p < packets; ++p)
    EmulatedDevice::encodePacket(samples.data() + p * kPacketSamples, kPacketSamples, bytes.data() + p * kPacketBytes);
  std::lock_guard<std::mutex> lock(mutex_);
  replay_ = std::move(bytes);
  replayAt_ = 0;
}

void EmulatedTransport::fill(Transfer* t, const Packet& packet) {
  // A packet longer than the buffer is cut and marked Overflow: 480 bytes into a 256-byte buffer
  // leave 256 bytes. It still counts as delivered.
  const int n = std::min(packet.length, t->length);
  if (n > 0 && t->buffer) std::memcpy(t->buffer, packet.bytes, static_cast<size_t>(n));
  ++stats_.packetsDelivered;
  t->made = packet.made;
  complete(t, packet.length > t->length ? TransferStatus::Overflow : TransferStatus::Completed, n);
}

void EmulatedTransport::producePacket() {
  // While unplugged, not streaming or stalled the clock passes without packets, and the sound
  // model is not advanced.
  if (!plugged_ || !device_.streaming() || stalled_) return;
  if (replay_.empty()) device_.renderPacket(renderBuffer_);
  // A full FIFO drops its oldest packet to make room, so the host always gets the newest four.
  if (fifoCount_ == kFifoPackets) {
    ++stats_.packetsDropped;
    fifoHead_ = (fifoHead_ + 1) % kFifoPackets;
    --fifoCount_;
  }
  // The packet is built in the tail slot; it is only kept when no transfer is waiting, so
  // pendingIn_ is never non-empty while fifoCount_ is above zero.
  Packet* slot = &fifo_[(fifoHead_ + fifoCount_) % kFifoPackets];
  if (replay_.empty()) {
    EmulatedDevice::encodePacket(renderBuffer_, kPacketSamples, slot->bytes);
  } else {
    std::memcpy(slot->bytes, replay_.data() + replayAt_, kPacketBytes);
    // Replayed packets loop back to the first one after the last.
    replayAt_ = (replayAt_ + kPacketBytes) % replay_.size();
  }
  // A shortened length applies to this one packet only.
  slot->length = shortNext_ >= 0 ? shortNext_ : kPacketBytes;
  // In lockstep tickTime_ is never set, so made stays at its default.
  slot->made = tickTime_;
  shortNext_ = -1;
  if (!pendingIn_.empty()) {
    Transfer* t = pendingIn_.front();
    pendingIn_.erase(pendingIn_.begin());
    fill(t, *slot);
  } else {
    ++fifoCount_;
  }
}

void EmulatedTransport::expireTimeouts() {
  // In real time the tick's scheduled moment counts, not when this thread got to run: a busy host
  // delays the tick, not the unit.
  const bool realTime = options_.clock == Clock::RealTime;
  for (size_t i = 0; i < pendingIn_.size();) {
    Transfer* t = pendingIn_[i];
    // Transfers submitted with a zero timeout never expire here.
    if (t->hasDeadline && (realTime ? tickTime_ >= t->wallDeadline : clock_ >= t->deadline)) {
      pendingIn_.erase(pendingIn_.begin() + static_cast<std::ptrdiff_t>(i));
      ++stats_.inTimeouts;
      complete(t, TransferStatus::TimedOut, 0);
    } else {
      ++i;
    }
  }
}

void EmulatedTransport::advanceLocked(int samples) {
  while (samples > 0) {
    // Moves at most to the next packet boundary, so timeouts are checked before each packet: from
    // clock 100, advancing 150 steps 20 (packet at 120), 120 (packet at 240), then 10 to 250. A
    // deadline on a boundary therefore expires before that boundary's packet.
    const int step = std::min<int>(samples, kPacketSamples - static_cast<int>(clock_ % kPacketSamples));
    clock_ += static_cast<uint64_t>(step);
    samples -= step;
    expireTimeouts();
    if (clock_ % kPacketSamples == 0) producePacket();
  }
}

void EmulatedTransport::advance(int samples) {
  std::lock_guard lock(mutex_);
  advanceLocked(samples);
}

bool EmulatedTransport::waitForInRequest(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [&] { return !pendingIn_.empty(); });
}

int EmulatedTransport::deliverPackets(int count, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  int delivered = 0;
  while (delivered < count) {
    if (!changed_.wait_for(lock, wait, [&] { return !pendingIn_.empty(); })) break;
    const int64_t before = stats_.packetsDelivered;
    // Moves to the next boundary, or a full 120 samples when the clock already sits on one.
    advanceLocked(kPacketSamples - static_cast<int>(clock_ % kPacketSamples));
    // No packet was delivered, for example because the unit is not streaming or is stalled, so the
    // loop stops.
    if (stats_.packetsDelivered == before) break;
    ++delivered;
  }
  return delivered;
}

uint64_t EmulatedTransport::clockSamples() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

void EmulatedTransport::startClock() {
  if (clockThread_.joinable()) return;
  // The schedule starts now, even if the thread gets to run a little later.
  clockOrigin_ = std::chrono::steady_clock::now();
  clockThread_ = std::thread([this] { clockLoop(); });
}

void EmulatedTransport::clockLoop() {
  using namespace std::chrono;
  // At 44100 samples per second a packet is due every 120 / 44100 s, about 2.72 ms; a positive ppm
  // error shortens the period, so the unit runs fast.
  const duration<double> period(kPacketSamples / static_cast<double>(kSampleRate) /
                                (1.0 + options_.clockErrorPpm * 1e-6));
  SeededRandom jitter(options_.seed ^ 0x6A69747465720000ull);
  std::unique_lock lock(mutex_);
  const auto start = clockOrigin_;
  for (uint64_t k = 1; !stopClock_; ++k) {
    // Each tick is computed from the origin rather than from the last tick, so jitter and injected
    // delays shift only that tick and no error accumulates.
    auto due = start + duration_cast<steady_clock::duration>(period * static_cast<double>(k));
    if (options_.jitterMicroseconds > 0)
      due += microseconds(static_cast<int64_t>(jitter.uniform(0.0, options_.jitterMicroseconds)));
    due += delayNext_;
    delayNext_ = microseconds(0);
    // The wait releases mutex_, letting the host submit and handle transfers between ticks.
    if (clockWake_.wait_until(lock, due, [&] { return stopClock_; })) break;
    if (timingObserver_) timingObserver_->ticked(due);
    tickTime_ = due;
    advanceLocked(kPacketSamples);
  }
}

// ---- faults ----

void EmulatedTransport::unplug() {
  std::lock_guard lock(mutex_);
  if (!plugged_) return;
  // Unplugging drops the claim and queued packets, fails waiting IN transfers with NoDevice, and
  // power-cycles the device, so streaming stops and frame and tables are cleared.
  plugged_ = false;
  claimant_ = nullptr;
  fifoCount_ = 0;
  endPendingIn(TransferStatus::NoDevice);
  device_.powerCycle();
}

void EmulatedTransport::replug() {
  std::lock_guard lock(mutex_);
  if (plugged_) return;
  plugged_ = true;
  // Handles opened before the unplug keep their old generation and stay stale after replug.
  ++generation_;
  stalled_ = false;
}

void EmulatedTransport::stallInEndpoint() {
  std::lock_guard lock(mutex_);
  stalled_ = true;
  fifoCount_ = 0;
  // Waiting transfers end with Stall and queued packets are dropped; later IN submits stall until
  // a start command or clearHalt.
  endPendingIn(TransferStatus::Stall);
}

void EmulatedTransport::refuseStartCommands(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseStart_ = refuse;
}

void EmulatedTransport::shortenNextPacket(int bytes) {
  std::lock_guard lock(mutex_);
  // Out-of-range requests are clamped: 1000 becomes 480 and -5 becomes 0, which still completes a
  // transfer with 0 bytes.
  shortNext_ = std::clamp(bytes, 0, kPacketBytes);
}

void EmulatedTransport::delayNextPacket(std::chrono::microseconds delay) {
  std::lock_guard lock(mutex_);
  // Only the next tick is delayed; clockLoop resets it after use.
  delayNext_ = delay;
}

EmulatedTransport::Stats EmulatedTransport::stats() const {
  std::lock_guard lock(mutex_);
  // The live counts are taken at the moment of the call, together with the device's counters.
  Stats s = stats_;
  s.contexts = static_cast<int>(contexts_.size());
  s.handles = static_cast<int>(handles_.size());
  s.transfers = liveTransfers_;
  s.interfaceClaimed = claimant_ != nullptr;
  s.device = device_.counters();
  return s;
}

std::vector<OutKind> EmulatedTransport::recentOutKinds() const {
  std::lock_guard lock(mutex_);
  std::vector<OutKind> kinds;
  // The log is a ring of 32: after 40 messages it returns messages 8 to 39, oldest first.
  for (int64_t i = std::max<int64_t>(0, outLogged_ - kOutLog); i < outLogged_; ++i) kinds.push_back(outLog_[i % kOutLog]);
  return kinds;
}

void EmulatedTransport::observeOutMessages(std::function<void(OutKind)> observer) {
  std::lock_guard lock(mutex_);
  outObserver_ = std::move(observer);
}

void EmulatedTransport::observeTiming(TimingObserver* observer) {
  std::lock_guard lock(mutex_);
  timingObserver_ = observer;
}

SubFrame EmulatedTransport::lastSubFrame(int index) const {
  std::lock_guard lock(mutex_);
  // Out-of-range indexes read the nearest sub-frame or oscillator instead of failing.
  return device_.lastSubFrame(std::clamp(index, 0, kSubFrames - 1));
}

std::array<uint8_t, kTableLength> EmulatedTransport::waveTable(int oscillator) const {
  std::lock_guard lock(mutex_);
  const uint8_t* table = device_.waveTable(std::clamp(oscillator, 0, 2));
  std::array<uint8_t, kTableLength> copy;
  std::copy(table, table + kTableLength, copy.begin());
  return copy;
}

}  // namespace emu
