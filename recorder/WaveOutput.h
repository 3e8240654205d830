// The WAV recorder: keeps the plug-in's output in memory while "Record" is on and hands the
// finished recording to a detached writer thread, which stores it as a 24-bit stereo file. A take
// that cannot be written is kept, and tried again, until it can be or the user discards it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class WaveOutput {
public:
  // 300 seconds at 44100 Hz, counted in host frames.
  static constexpr int32_t kCapacity = 13'230'000;
  static constexpr size_t kFolderSize = 1024;
  // The part of the folder text the tuning data file and the shared block carry.
  static constexpr size_t kStoredFolderSize = 256;
  // Longer folder texts are not tested again by checkFolder.
  static constexpr size_t kMaxCheckedFolderLength = 983;
  // Folder, "/Ostrel Render ", a 32-bit number, ".wav" and the terminator always fit.
  static constexpr size_t kPathSize = kFolderSize + 32;

  // How often a kept take tries its folder again.
  static constexpr int kRetryMilliseconds = 1000;

  explicit WaveOutput(int32_t capacity = kCapacity);
  // Waits for the writer thread, which uses this object to name the file. A take still kept
  // because its folder cannot be written goes to the default folder instead, so closing the
  // program or removing the plug-in loses no take.
  ~WaveOutput();
  WaveOutput(const WaveOutput&) = delete;
  WaveOutput& operator=(const WaveOutput&) = delete;

  // The recording folder as the user set it (editor, settings store, shared block); empty for the
  // default folder. Copies up to maxLength bytes or the first zero byte.
  void setFolder(const char* text, size_t maxLength = kFolderSize - 1);
  std::string folder() const;
  // The first `size` bytes of the folder text, zero-padded when shorter and not terminated when
  // the text fills them (the stored form of the tuning data file and the shared block).
  void copyFolderField(char* field, size_t size) const;
  // Where takes go while the folder text is empty; created with the first take written there.
  void setDefaultFolder(const std::string& folder);
  // The folder takes go to: the folder text, or the default folder while it is empty.
  std::string destination() const;

  // Whether a take can be written to the destination (a final '/' is ignored): an existing folder
  // that can be written, or the default folder while the folder above it can be. Folder texts
  // longer than kMaxCheckedFolderLength keep the previous result.
  bool checkFolder();
  bool folderWritable() const { return folderWritable_.load(std::memory_order_acquire); }
  // outputPath = destination + "/Ostrel Render " + n + ".wav" for the first n from fileNumber on
  // whose file does not exist; fileNumber keeps that n, so numbering continues.
  void chooseFileName();
  std::string outputPath() const;
  int32_t fileNumber() const;

  // "Record" on: arms with two fresh buffers of the capacity. False, leaving the recorder idle,
  // when they cannot be allocated. Does nothing while recording.
  bool start();
  // Armed → recording, unless a writer is still busy (standalone at once, VST3 at the transport
  // start). True when recording now.
  bool beginRecording();
  // Audio thread: copies one block of both channels; ends the recording when the next block of
  // the same size would not fit. Never allocates and never touches a file.
  void appendBlock(const double* const* outputs, int frames);
  // "Record" off: hands the recorded frames to a detached writer thread, which skips the first
  // `latency` frames; with nothing recorded the buffers are only released. A take the writer
  // cannot write is kept (the writer stays busy) and written as soon as its folder can be.
  void stopRecording(int32_t latency, double hostSampleRate);
  // A take waits because its folder cannot be written.
  bool takeKept() const { return takeKept_.load(std::memory_order_acquire); }
  // Lets the kept take go; returns once the writer has released it.
  void discardKeptTake();
  // Called on the writer thread when a take starts or stops being kept (the editor redraws).
  void setKeptTakeListener(std::function<void()> listener) { keptTakeListener_ = std::move(listener); }

  bool armed() const { return armed_.load(std::memory_order_acquire); }
  bool recording() const { return recording_.load(std::memory_order_acquire); }
  bool busy() const { return busy_.load(std::memory_order_acquire); }
  int32_t frames() const { return frames_; }
  int32_t capacity() const { return capacity_; }
  int32_t sampleRate() const { return sampleRate_; }

private:
  struct Recording;
  // Writes the take; one that cannot be written is kept and tried again while `mayKeep`, else it
  // goes to the default folder at once.
  static void write(WaveOutput& recorder, Recording& take, bool mayKeep);
  // Writes the take as the next free file of the destination, or of the default folder when
  // `fallback` is set (never replacing a file); `where` is the file. Returns 0, or the error
  // that kept it from being written (and then no file is left).
  int writeTake(const Recording& take, bool fallback, std::string& where);
  // Creates the next free file; -1 when it cannot be created.
  int createOutputFile(bool fallback, char (&path)[kPathSize]);
  const char* destinationLocked() const { return folder_[0] ? folder_ : defaultFolder_; }
  void chooseFileNameLocked(const char* folder);
  void setTakeKept(bool kept);
  // A kept take waits for its next try: again after the retry period, last when the recorder goes
  // away, or none when the user discarded it.
  enum class NextTry { again, last, discard };
  NextTry waitBeforeRetry();

  std::atomic<bool> armed_{false};
  std::atomic<bool> recording_{false};
  std::atomic<bool> folderWritable_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> takeKept_{false};

  // Folder, path and number are shared by the editor, the plug-in and the writer thread.
  mutable std::mutex namingMutex_;
  char outputPath_[kPathSize] = {};
  char folder_[kFolderSize] = {};
  char defaultFolder_[kFolderSize] = {};
  int32_t fileNumber_ = 1;

  // A kept take waits on these for its next try, a discard or the recorder's end.
  std::mutex keptMutex_;
  std::condition_variable keptWake_;
  bool discard_ = false;
  bool closing_ = false;
  std::function<void()> keptTakeListener_;

  // The recording in progress: touched only under the plug-in lock.
  int32_t recordCapacity_;
  int32_t capacity_ = 0;
  std::unique_ptr<double[]> left_;
  std::unique_ptr<double[]> right_;
  int32_t frames_ = 0;
  int32_t sampleRate_ = 0;
};
