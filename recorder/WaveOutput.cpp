/*
 * Records two channels of doubles into preallocated buffers on the audio thread, then moves them
 * into a Recording owned by a detached thread that writes a 24-bit stereo PCM WAV file. Calls run
 * start (allocate and arm), beginRecording, appendBlock once per block, then stopRecording.
 * Folders, output path and file number sit under namingMutex_ and are shared with the writer. A
 * failed write keeps the take, which waits on keptWake_ for the retry period, a discard or the
 * destructor's closing_; busy_ tells beginRecording and the destructor when the writer is done.
 */
#include "recorder/WaveOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// What a detached writer owns: the buffers of one finished recording and how to write them.
struct WaveOutput::Recording {
  // Sample buffers moved out of left_ and right_; each holds at least `frames` values.
  std::unique_ptr<double[]> left;
  std::unique_ptr<double[]> right;
  // Frames recorded; the writer writes from min(latency, frames) up to this count.
  int32_t frames = 0;
  int32_t latency = 0;
  // 0 when stopRecording got an out-of-range host rate; it goes into the header as is.
  int32_t sampleRate = 0;
};

namespace {
// RIFF header (12 bytes), fmt chunk (24) and data chunk header (8).
constexpr int kHeaderSize = 44;
constexpr int kBytesPerFrame = 6; // two channels of 24 bits
// Largest and smallest signed 24-bit values.
constexpr int32_t kMaxSample = 8388607;
constexpr int32_t kMinSample = -8388608;

// Full scale maps to 2^23; values at or beyond it are clipped instead of wrapping.
int32_t toSample24(double sample) {
  // Example: 0.5 scales to 4194304, 1.0 to 8388608 and clips to 8388607, and -1.0 stays -8388608.
  // NaN is written as silence, and the cast truncates toward zero.
  const double scaled = sample * 8388608.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= kMaxSample) return kMaxSample;
  if (scaled <= kMinSample) return kMinSample;
  return static_cast<int32_t>(scaled);
}

// Little-endian, as RIFF stores integers; only the low 16 bits of value are stored.
void put16(unsigned char* at, uint32_t value) {
  at[0] = value & 0xFF;
  at[1] = (value >> 8) & 0xFF;
}

// Low half first, high half two bytes later: a little-endian 32-bit field.
void put32(unsigned char* at, uint32_t value) {
  put16(at, value & 0xFFFF);
  put16(at + 2, value >> 16);
}

// Loops because write may store fewer bytes than asked. An interrupted call is retried; any other
// error, or a write of nothing, returns false.
bool writeAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Writes the 44-byte header, then frames [first, end) interleaved left then right as 3-byte
// little-endian samples. Chunks of 8192 frames keep the stack buffer at 48 KiB.
bool writeWave(int fd, const double* left, const double* right, int32_t first, int32_t end,
               int32_t sampleRate) {
  // Example: 44100 frames give 264600 data bytes and a RIFF size of 264636.
  const uint32_t dataSize = static_cast<uint32_t>(end - first) * kBytesPerFrame;
  unsigned char header[kHeaderSize];
  std::memcpy(header, "RIFF", 4);
  // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
  put32(header + 4, 36 + dataSize);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  // A 16-byte fmt chunk: format 1, two channels, rate, byte rate, block align 6 and 24 bits per
  // sample.
  put32(header + 16, 16);
  put16(header + 20, 1); // PCM
  put16(header + 22, 2);
  put32(header + 24, static_cast<uint32_t>(sampleRate));
  // Byte rate: at 48000 Hz, 288000 bytes per second.
  put32(header + 28, static_cast<uint32_t>(sampleRate) * kBytesPerFrame);
  put16(header + 32, kBytesPerFrame);
  put16(header + 34, 24);
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, dataSize);
  if (!writeAll(fd, header, sizeof header)) return false;

  constexpr int32_t kChunkFrames = 8192;
  unsigned char chunk[kChunkFrames * kBytesPerFrame];
  for (int32_t start = first; start < end; start += kChunkFrames) {
    const int32_t count = std::min(kChunkFrames, end - start);
    unsigned char* out = chunk;
    for (int32_t i = start; i < start + count; ++i) {
      for (const double* channel : {left, right}) {
        // The cast keeps the two's-complement bits, so a negative sample keeps its sign in the
        // third byte.
        const uint32_t v = static_cast<uint32_t>(toSample24(channel[i]));
        out[0] = v & 0xFF;
        out[1] = (v >> 8) & 0xFF;
        out[2] = (v >> 16) & 0xFF;
        out += 3;
      }
    }
    // out - chunk is count * 6 bytes; only the last chunk can be shorter than a full one.
    if (!writeAll(fd, chunk, static_cast<size_t>(out - chunk))) return false;
  }
  return true;
}

// Write permission adds entries and search permission reaches them; access checks both for the
// real user.
bool canWriteInto(const char* folder) { return ::access(folder, W_OK | X_OK) == 0; }

// An existing folder that can be written; or, when it may be created, one whose nearest existing
// folder above can be.
bool writableFolder(const char* folder, bool mayCreate) {
  // Example: for a missing /a/b/c with /a existing, /a/b fails with ENOENT and /a then decides the
  // result.
  struct stat info;
  if (::stat(folder, &info) == 0) return S_ISDIR(info.st_mode) && canWriteInto(folder);
  // Only a missing folder may be created; a permission or other stat error fails at once.
  if (!mayCreate || errno != ENOENT) return false;
  for (std::filesystem::path above = std::filesystem::path(folder).parent_path(); !above.empty();
       above = above.parent_path()) {
    if (::stat(above.c_str(), &info) == 0) return S_ISDIR(info.st_mode) && canWriteInto(above.c_str());
    // Stops at the root, whose parent is itself, or on any error other than a missing folder.
    if (errno != ENOENT || above == above.parent_path()) return false;
  }
  return false;
}
} // namespace

// At least one frame, so the buffers start allocates are never empty.
WaveOutput::WaveOutput(int32_t capacity) : recordCapacity_(std::max<int32_t>(capacity, 1)) {}

// closing_ is set under keptMutex_ so a writer waiting in waitBeforeRetry sees it and makes its
// last try. The loop then polls busy_ until the writer's final store.
WaveOutput::~WaveOutput() {
  {
    std::lock_guard<std::mutex> lock(keptMutex_);
    closing_ = true;
  }
  keptWake_.notify_all();
  while (busy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Copies at most min(maxLength, 1023) bytes, stopping at a zero byte, and zero-fills the rest so
// folder_ stays terminated. A null text clears the folder, which selects the default folder.
void WaveOutput::setFolder(const char* text, size_t maxLength) {
  std::lock_guard<std::mutex> lock(namingMutex_);
  const size_t length = text ? strnlen(text, std::min(maxLength, kFolderSize - 1)) : 0;
  std::memcpy(folder_, text ? text : "", length);
  std::memset(folder_ + length, 0, kFolderSize - length);
}

std::string WaveOutput::folder() const {
  std::lock_guard<std::mutex> lock(namingMutex_);
  return folder_;
}

void WaveOutput::setDefaultFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(namingMutex_);
  // Longer folders are cut to 1023 bytes, so the array always keeps a terminator.
  const size_t length = std::min(folder.size(), kFolderSize - 1);
  std::memcpy(defaultFolder_, folder.data(), length);
  std::memset(defaultFolder_ + length, 0, kFolderSize - length);
}

std::string WaveOutput::destination() const {
  std::lock_guard<std::mutex> lock(namingMutex_);
  return destinationLocked();
}

void WaveOutput::copyFolderField(char* field, size_t size) const {
  std::lock_guard<std::mutex> lock(namingMutex_);
  const size_t length = strnlen(folder_, std::min(size, kFolderSize));
  std::memcpy(field, folder_, length);
  std::memset(field + length, 0, size - length);
}

// Copies the destination under the lock and tests the file system outside it, so slow stat calls
// do not hold up other naming calls. mayCreate is set only when the destination is the default
// folder.
bool WaveOutput::checkFolder() {
  char tested[kFolderSize];
  size_t length;
  bool mayCreate;
  {
    std::lock_guard<std::mutex> lock(namingMutex_);
    const char* folder = destinationLocked();
    length = strnlen(folder, kFolderSize);
    if (length > kMaxCheckedFolderLength) return folderWritable();
    // length + 1 also copies the terminator, which lies inside the array because length is at most
    // 983.
    std::memcpy(tested, folder, length + 1);
    mayCreate = std::strcmp(folder, defaultFolder_) == 0;
  }
  // Example: "/music/" is tested as "/music"; a lone "/" keeps its slash.
  if (length > 1 && tested[length - 1] == '/') tested[length - 1] = '\0';
  // An empty destination counts as not writable.
  const bool writable = length > 0 && writableFolder(tested, mayCreate);
  folderWritable_.store(writable, std::memory_order_release);
  return writable;
}

void WaveOutput::chooseFileName() {
  std::lock_guard<std::mutex> lock(namingMutex_);
  chooseFileNameLocked(destinationLocked());
}

// Example: with numbers 1 and 2 taken and fileNumber_ at 1, the loop stops at 3 and keeps 3. Any
// lstat failure, not only a missing file, ends the search. lstat counts a dangling link as taken.
// At INT32_MAX the last name is kept even if it exists.
void WaveOutput::chooseFileNameLocked(const char* folder) {
  for (;;) {
    std::snprintf(outputPath_, kPathSize, "%s/Ostrel Render %d.wav", folder, fileNumber_);
    struct stat info;
    if (::lstat(outputPath_, &info) != 0 || fileNumber_ == INT32_MAX) return;
    ++fileNumber_;
  }
}

std::string WaveOutput::outputPath() const {
  std::lock_guard<std::mutex> lock(namingMutex_);
  return outputPath_;
}

int32_t WaveOutput::fileNumber() const {
  std::lock_guard<std::mutex> lock(namingMutex_);
  return fileNumber_;
}

bool WaveOutput::start() {
  // Held buffers are an armed recording or a full one waiting for "Record" off: keep them.
  if (recording() || left_) return true;
  // nothrow new turns a failed allocation of these large buffers into null, so start can report
  // false instead of throwing.
  left_.reset(new (std::nothrow) double[recordCapacity_]);
  right_.reset(new (std::nothrow) double[recordCapacity_]);
  if (!left_ || !right_) {
    left_.reset();
    right_.reset();
    return false;
  }
  // stopRecording set capacity_ to 0; a new take gets the full capacity again.
  capacity_ = recordCapacity_;
  frames_ = 0;
  // armed_ is stored last, with release, after the buffers and the zeroed count are in place.
  armed_.store(true, std::memory_order_release);
  return true;
}

bool WaveOutput::beginRecording() {
  // A busy writer still uses the naming state and may hold a kept take, so recording waits until
  // it finishes.
  if (!armed() || busy()) return false;
  armed_.store(false, std::memory_order_release);
  recording_.store(true, std::memory_order_release);
  return true;
}

void WaveOutput::appendBlock(const double* const* outputs, int frames) {
  if (!recording() || frames <= 0 || !outputs || !outputs[0] || !outputs[1]) return;
  // int64_t so frames_ + frames cannot overflow.
  const int64_t end = int64_t(frames_) + frames;
  // A block that would overflow is dropped whole, never cut.
  if (end <= capacity_) {
    std::memcpy(left_.get() + frames_, outputs[0], sizeof(double) * size_t(frames));
    std::memcpy(right_.get() + frames_, outputs[1], sizeof(double) * size_t(frames));
    frames_ = static_cast<int32_t>(end);
  }
  // The next block of this size would not fit: the recording ends by itself.
  if (int64_t(frames_) + frames >= capacity_) recording_.store(false, std::memory_order_release);
}

void WaveOutput::stopRecording(int32_t latency, double hostSampleRate) {
  // Rates below 1 Hz or beyond the int32 range become 0; 44100.9 truncates to 44100.
  sampleRate_ = hostSampleRate >= 1.0 && hostSampleRate < 2147483648.0 ? int32_t(hostSampleRate) : 0;
  armed_.store(false, std::memory_order_release);
  recording_.store(false, std::memory_order_release);
  // Without buffers (never started, allocation failed, or already stopped) there is nothing to
  // hand over.
  if (!left_) return;

  // Moving the buffers out lets the recorder start a new take while this one is written.
  auto* take = new Recording{std::move(left_), std::move(right_), frames_, std::max(latency, 0), sampleRate_};
  const bool hasFrames = frames_ > 0;
  capacity_ = 0;
  frames_ = 0;
  // busy_ is set before the thread exists, so beginRecording and the destructor already wait for
  // it. An empty take leaves it false because its thread never touches the recorder.
  if (hasFrames) busy_.store(true, std::memory_order_release);
  // Releasing 211 MB is also left to the thread; without a thread the caller does the work.
  auto run = [this, take, hasFrames](bool mayKeep) {
    // own frees the Recording on every path, including an early return from write.
    std::unique_ptr<Recording> own(take);
    if (hasFrames) write(*this, *own, mayKeep);
  };
  try {
    // Detached: nothing joins it; the recorder learns that it finished only through busy_.
    std::thread(run, true).detach();
  } catch (const std::system_error&) {
    run(false); // the caller cannot wait for a folder: one try, then the default folder
  }
}

// Holds namingMutex_ throughout, so choosing the name and creating the file cannot interleave with
// another naming call in this process.
int WaveOutput::createOutputFile(bool fallback, char (&path)[kPathSize]) {
  std::lock_guard<std::mutex> lock(namingMutex_);
  const char* folder = fallback ? defaultFolder_ : destinationLocked();
  // An empty folder would put the file at the top of the file system.
  if (folder[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  // Only the default folder is created, with its parents; a user-set folder must already exist.
  if (std::strcmp(folder, defaultFolder_) == 0) {
    std::error_code ignored; // a failure shows when the file is created
    std::filesystem::create_directories(folder, ignored);
  }
  for (;;) {
    chooseFileNameLocked(folder);
    // O_EXCL makes an existing name fail with EEXIST instead of opening it, so no file is
    // replaced.
    const int fd = ::open(outputPath_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The whole buffer, terminator included, so the path is usable after the lock is released.
      std::memcpy(path, outputPath_, kPathSize);
      return fd;
    }
    // Someone created this name since it was chosen: take the next one.
    if (errno != EEXIST || fileNumber_ == INT32_MAX) return -1;
    ++fileNumber_;
  }
}

int WaveOutput::writeTake(const Recording& take, bool fallback, std::string& where) {
  char path[kPathSize];
  const int fd = createOutputFile(fallback, path);
  if (fd < 0) return errno;
  // Latency frames are skipped from the start. Example: latency 256 of 44100 frames writes 43844
  // frames; a latency beyond the take writes only the header.
  const int32_t first = std::min(take.latency, take.frames);
  const bool written = writeWave(fd, take.left.get(), take.right.get(), first, take.frames, take.sampleRate);
  const int error = written ? 0 : errno;
  // When only close fails, its error is returned, the file stays and where is not set.
  if (::close(fd) != 0 && written) return errno;
  // A part of a take is no take: it stays whole in memory for the next try.
  if (!written) ::unlink(path);
  where = path;
  return error;
}

// Clearing discard_ when a take starts being kept stops a discard left from an earlier take from
// ending this one. The listener runs on the calling thread.
void WaveOutput::setTakeKept(bool kept) {
  if (kept) {
    std::lock_guard<std::mutex> lock(keptMutex_);
    discard_ = false;
  }
  takeKept_.store(kept, std::memory_order_release);
  if (keptTakeListener_) keptTakeListener_();
}

// Wakes early on a discard or on closing. Discard wins when both are set, so a take the user let
// go is not written to the default folder.
WaveOutput::NextTry WaveOutput::waitBeforeRetry() {
  std::unique_lock<std::mutex> lock(keptMutex_);
  keptWake_.wait_for(lock, std::chrono::milliseconds(kRetryMilliseconds), [this] { return discard_ || closing_; });
  if (discard_) return NextTry::discard;
  return closing_ ? NextTry::last : NextTry::again;
}

// Blocks until the writer has freed the buffers and cleared busy_.
void WaveOutput::discardKeptTake() {
  if (!takeKept()) return;
  {
    std::lock_guard<std::mutex> lock(keptMutex_);
    discard_ = true;
  }
  keptWake_.notify_all();
  while (busy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The first try goes to the destination. On failure the take is kept: with mayKeep each retry
// follows waitBeforeRetry. Without it the first retry is marked last, so one more try at the
// destination is followed by one try at the default folder.
void WaveOutput::write(WaveOutput& recorder, Recording& take, bool mayKeep) {
  std::string where;
  int error = recorder.writeTake(take, false, where);
  if (error != 0) {
    const std::string folder = recorder.destination();
    std::fprintf(stderr, "Could not write the take to %s: %s.%s\n", folder.c_str(), std::strerror(error),
                 mayKeep ? " It is kept until that folder can be written or the take is discarded." : "");
    recorder.setTakeKept(true);
    for (;;) {
      const NextTry next = mayKeep ? recorder.waitBeforeRetry() : NextTry::last;
      if (next == NextTry::discard) {
        std::fprintf(stderr, "The kept take was discarded.\n");
        break;
      }
      error = recorder.writeTake(take, false, where);
      if (error == 0) {
        std::fprintf(stderr, "The kept take was written to %s.\n", where.c_str());
        break;
      }
      if (next == NextTry::last) {
        // The recorder goes away: the default folder rather than nothing.
        error = recorder.writeTake(take, true, where);
        if (error == 0)
          std::fprintf(stderr, "The kept take was written to %s instead.\n", where.c_str());
        else
          std::fprintf(stderr, "The kept take could not be written anywhere and is lost: %s.\n", std::strerror(error));
        break;
      }
    }
    // Runs for every outcome of a kept take: written, discarded or lost.
    recorder.setTakeKept(false);
  }
  // The buffers are freed before busy_ clears, so discardKeptTake returns only once the memory is
  // released.
  take.left.reset();
  take.right.reset();
  // Last touch of the recorder: its destructor may run as soon as this is seen.
  recorder.busy_.store(false, std::memory_order_release);
}
