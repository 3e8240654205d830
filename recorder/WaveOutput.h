// The WAV recorder: keeps the plug-in's output in memory while "Record" is on and hands the
// finished recording to a detached writer thread, which stores it as a 24-bit stereo file.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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

  explicit WaveOutput(int32_t capacity = kCapacity);
  // Waits for a writer thread that is still writing: it uses this object to name the file.
  ~WaveOutput();
  WaveOutput(const WaveOutput&) = delete;
  WaveOutput& operator=(const WaveOutput&) = delete;

  // The recording folder (editor, settings store, shared block). Copies up to maxLength bytes or
  // the first zero byte.
  void setFolder(const char* text, size_t maxLength = kFolderSize - 1);
  std::string folder() const;
  // The first `size` bytes of the folder text, zero-padded when shorter and not terminated when
  // the text fills them (the stored form of the tuning data file and the shared block).
  void copyFolderField(char* field, size_t size) const;

  // Whether the folder names an existing directory (a final '/' is ignored); folder texts longer
  // than kMaxCheckedFolderLength keep the previous result.
  bool checkFolder();
  bool folderExists() const { return folderExists_.load(std::memory_order_acquire); }
  // outputPath = folder + "/Ostrel Render " + n + ".wav" for the first n from fileNumber on whose
  // file does not exist; fileNumber keeps that n, so numbering continues.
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
  // `latency` frames; with nothing recorded the buffers are only released.
  void stopRecording(int32_t latency, double hostSampleRate);

  bool armed() const { return armed_.load(std::memory_order_acquire); }
  bool recording() const { return recording_.load(std::memory_order_acquire); }
  bool busy() const { return busy_.load(std::memory_order_acquire); }
  int32_t frames() const { return frames_; }
  int32_t capacity() const { return capacity_; }
  int32_t sampleRate() const { return sampleRate_; }

private:
  struct Recording;
  static void write(WaveOutput& recorder, Recording& take);
  // Creates the next free file (never replacing one); -1 when it cannot be created.
  int createOutputFile(char (&path)[kPathSize]);
  void chooseFileNameLocked();

  std::atomic<bool> armed_{false};
  std::atomic<bool> recording_{false};
  std::atomic<bool> folderExists_{false};
  std::atomic<bool> busy_{false};

  // Folder, path and number are shared by the editor, the plug-in and the writer thread.
  mutable std::mutex namingMutex_;
  char outputPath_[kPathSize] = {};
  char folder_[kFolderSize] = {};
  int32_t fileNumber_ = 1;

  // The recording in progress: touched only under the plug-in lock.
  int32_t recordCapacity_;
  int32_t capacity_ = 0;
  std::unique_ptr<double[]> left_;
  std::unique_ptr<double[]> right_;
  int32_t frames_ = 0;
  int32_t sampleRate_ = 0;
};
