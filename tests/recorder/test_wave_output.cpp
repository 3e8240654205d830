/*
 * Drives WaveOutput through whole takes and checks the files it writes, both through libsndfile
 * and by reading the header bytes. A take goes through start, which arms the recorder, then
 * beginRecording, then appendBlock calls, then stopRecording. stopRecording drops the given number
 * of leading latency frames and hands the rest to a writer. busy stays true until the writer is
 * done, so tests call waitForWriter before reading a file. Files are numbered as render names
 * them, in the recorder's folder or, when none is set, in its default folder. Later tests cover
 * unwritable folders, capacity limits, long paths and the folder text.
 */
#include "recorder/WaveOutput.h"
#include "tests/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct Take {
  std::vector<double> left, right;
};

// A recording whose frame i is left = f(i), right = -f(i)/2.
Take ramp(int frames, double scale) {
  Take take;
  for (int i = 0; i < frames; ++i) {
    take.left.push_back(scale * std::sin(0.01 * i));
    take.right.push_back(-0.5 * take.left.back());
  }
  return take;
}

// Feeds the take in blocks of block frames, with a shorter last block when the length is not a
// multiple: 300 frames at 64 give four full blocks and one of 44.
void record(WaveOutput& recorder, const Take& take, int block = 64) {
  ASSERT_TRUE(recorder.start());
  ASSERT_TRUE(recorder.beginRecording());
  for (size_t at = 0; at < take.left.size(); at += size_t(block)) {
    const int n = int(std::min(take.left.size() - at, size_t(block)));
    const double* channels[2] = {take.left.data() + at, take.right.data() + at};
    recorder.appendBlock(channels, n);
  }
}

void waitForWriter(const WaveOutput& recorder) {
  // Polls up to 2000 times at 5 ms, about ten seconds, before failing.
  for (int i = 0; i < 2000 && recorder.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(recorder.busy());
}

// The file as libsndfile reads it: 24-bit samples in the top bits of 32-bit integers.
struct WavContents {
  SF_INFO info{};
  std::vector<int> samples; // interleaved
};

WavContents readWav(const fs::path& path) {
  WavContents wav;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &wav.info);
  if (!file) {
    ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
    return wav;
  }
  // Frames times channels ints, because sf_readf_int reads whole interleaved frames.
  wav.samples.resize(size_t(wav.info.frames * wav.info.channels));
  EXPECT_EQ(sf_readf_int(file, wav.samples.data(), wav.info.frames), wav.info.frames);
  sf_close(file);
  return wav;
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// WAV header fields are little-endian.
uint32_t le32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
         uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

fs::path render(const TemporaryFolder& folder, int number) {
  return folder.path() / ("Ostrel Render " + std::to_string(number) + ".wav");
}
} // namespace

TEST(WaveOutput, WritesTwentyFourBitStereoFromTheLatencyOn) {
  TemporaryFolder folder;
  WaveOutput recorder(4096);
  recorder.setFolder(folder.str().c_str());
  Take take = ramp(300, 0.9);
  // Full scale and beyond are clipped, not wrapped; the scaled value is truncated toward zero.
  const double specials[] = {1.0, -1.0, 1.5, -3.0, 0.5, -0.25, -1e-9, std::numeric_limits<double>::quiet_NaN()};
  // The scale is 8388608 = 2^23. 0.5 gives 4194304, values at or beyond ±1 clip to 8388607 and
  // -8388608, -1e-9 truncates to 0, and NaN is written as 0.
  const int expected24[] = {8388607, -8388608, 8388607, -8388608, 4194304, -2097152, 0, 0};
  // The specials replace source frames 100 to 107, which land at file frames 50 to 57 once the 50
  // latency frames are dropped.
  for (int k = 0; k < 8; ++k) take.left[size_t(100 + k)] = specials[k];
  record(recorder, take);
  // Drops the first 50 of 300 frames, leaving 250. The rate 48000.7 is cut to 48000, not rounded.
  recorder.stopRecording(50, 48000.7);
  EXPECT_FALSE(recorder.armed());
  EXPECT_FALSE(recorder.recording());
  EXPECT_EQ(recorder.sampleRate(), 48000);
  waitForWriter(recorder);
  // Once the take is written, the buffers are released, so capacity and frames read zero.
  EXPECT_EQ(recorder.capacity(), 0);
  EXPECT_EQ(recorder.frames(), 0);

  const WavContents wav = readWav(render(folder, 1));
  EXPECT_EQ(wav.info.channels, 2);
  EXPECT_EQ(wav.info.samplerate, 48000);
  EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  ASSERT_EQ(wav.info.frames, 250);
  for (int i = 0; i < 250; ++i) {
    const int source = i + 50;
    // libsndfile puts the 24 bits at the top of each int, so dividing by 256 gives the stored
    // value.
    const int left = wav.samples[size_t(2 * i)] / 256, right = wav.samples[size_t(2 * i + 1)] / 256;
    if (source >= 100 && source < 108) {
      EXPECT_EQ(left, expected24[source - 100]) << specials[source - 100];
    } else {
      EXPECT_EQ(left, int(std::trunc(take.left[size_t(source)] * 8388608.0))) << source;
    }
    EXPECT_EQ(right, int(std::trunc(take.right[size_t(source)] * 8388608.0))) << source;
  }

  const std::string bytes = readBytes(render(folder, 1));
  // A 44-byte header plus 6 bytes per frame, 3 per channel.
  ASSERT_EQ(bytes.size(), 44u + 6u * 250u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(bytes, 4), 36u + 6u * 250u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(bytes, 16), 16u);
  // Format 1 (PCM) in the low half and 2 channels in the high half.
  EXPECT_EQ(le32(bytes, 20), 1u | 2u << 16);
  EXPECT_EQ(le32(bytes, 24), 48000u);
  // Bytes per second: 48000 × 6 = 288000.
  EXPECT_EQ(le32(bytes, 28), 288000u);
  // Block align of 6 bytes and 24 bits per sample.
  EXPECT_EQ(le32(bytes, 32), 6u | 24u << 16);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(le32(bytes, 40), 6u * 250u);
}

TEST(WaveOutput, RecordingShorterThanTheLatencyGivesAnEmptyFile) {
  TemporaryFolder folder;
  WaveOutput recorder(4096);
  recorder.setFolder(folder.str().c_str());
  record(recorder, ramp(30, 0.5));
  // 30 frames minus 50 of latency leave none, so the file is only its 44-byte header.
  recorder.stopRecording(50, 44100.0);
  waitForWriter(recorder);
  const std::string bytes = readBytes(render(folder, 1));
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(le32(bytes, 4), 36u);
  EXPECT_EQ(le32(bytes, 40), 0u);
  EXPECT_EQ(readWav(render(folder, 1)).info.frames, 0);
}

TEST(WaveOutput, NumberingSkipsExistingFilesAndContinues) {
  TemporaryFolder folder;
  // Files 1 to 3 already exist, so the next free number is 4.
  for (int n = 1; n <= 3; ++n) std::ofstream(render(folder, n)) << "keep " << n;
  WaveOutput recorder(4096);
  recorder.setFolder(folder.str().c_str());
  recorder.chooseFileName();
  EXPECT_EQ(recorder.outputPath(), render(folder, 4).string());
  EXPECT_EQ(recorder.fileNumber(), 4);
  recorder.chooseFileName();
  EXPECT_EQ(recorder.fileNumber(), 4) << "stays until that file exists";

  record(recorder, ramp(100, 0.5));
  recorder.stopRecording(0, 44100.0);
  waitForWriter(recorder);
  EXPECT_EQ(readWav(render(folder, 4)).info.frames, 100);
  // The existing files keep their contents.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(readBytes(render(folder, n)), "keep " + std::to_string(n));
  recorder.chooseFileName();
  EXPECT_EQ(recorder.fileNumber(), 5);
}

TEST(WaveOutput, FolderCheck) {
  TemporaryFolder folder;
  WaveOutput recorder;
  EXPECT_FALSE(recorder.checkFolder()) << "empty folder";
  // A trailing slash is ignored by the check but kept in the path built from the text.
  recorder.setFolder((folder.str() + "/").c_str());
  EXPECT_TRUE(recorder.checkFolder()) << "tested without the final slash";
  recorder.chooseFileName();
  EXPECT_EQ(recorder.outputPath(), folder.str() + "//Ostrel Render 1.wav") << "built from the text as entered";

  // Texts longer than 983 characters are not tested again: the last result stands.
  recorder.setFolder(("/missing/" + std::string(975, 'x')).c_str());
  // "/missing/" is 9 characters. 9 + 975 = 984 is over the limit, so the true result for the
  // temporary folder stands. 9 + 974 = 983 is tested again and fails.
  EXPECT_TRUE(recorder.checkFolder());
  recorder.setFolder(("/missing/" + std::string(974, 'x')).c_str());
  EXPECT_FALSE(recorder.checkFolder());
  EXPECT_FALSE(recorder.folderWritable());
}

TEST(WaveOutput, AppendStopsWhenTheNextBlockWouldNotFit) {
  TemporaryFolder folder;
  // A capacity of 10 frames: two blocks of 4 fit, and a third would need 12.
  WaveOutput recorder(10);
  recorder.setFolder(folder.str().c_str());
  const Take take = ramp(4, 0.5);
  const double* channels[2] = {take.left.data(), take.right.data()};
  ASSERT_TRUE(recorder.start());
  recorder.appendBlock(channels, 4);
  EXPECT_EQ(recorder.frames(), 0) << "armed records nothing until it begins";
  ASSERT_TRUE(recorder.beginRecording());
  recorder.appendBlock(channels, 4);
  EXPECT_TRUE(recorder.recording());
  EXPECT_TRUE(recorder.start()) << "Record on while recording changes nothing";
  EXPECT_EQ(recorder.frames(), 4);
  recorder.appendBlock(channels, 4);
  EXPECT_EQ(recorder.frames(), 8);
  EXPECT_FALSE(recorder.recording()) << "8 + 4 frames would not fit into 10";
  // Once recording has ended, even a block that would fit is ignored.
  recorder.appendBlock(channels, 2);
  EXPECT_EQ(recorder.frames(), 8);
  EXPECT_TRUE(recorder.start()) << "the full recording waits for Record off";
  EXPECT_EQ(recorder.frames(), 8);
  // With no latency, all 8 frames are written.
  recorder.stopRecording(0, 44100.0);
  waitForWriter(recorder);
  EXPECT_EQ(readWav(render(folder, 1)).info.frames, 8);
}

// Takes go to the default folder while no folder is set; it need not exist yet, only the folder
// above it must be writable. A folder is unwritable here (tests run as root, who may write
// anywhere) when a file stands where one of its folders should be.
TEST(WaveOutput, WithoutAFolderTakesGoToTheDefaultFolderCreatedWithTheFirst) {
  TemporaryFolder home;
  // A file standing where a folder should be makes every path through it unwritable.
  std::ofstream(home.path() / "a file") << "x";
  struct Case {
    fs::path defaultFolder;
    bool writable;
  };
  // Only the parent of the default folder must be writable. The empty path counts as unwritable.
  const Case cases[] = {
      {home.path() / "Music" / "Ostrel", true},
      {home.path() / "a file" / "Music" / "Ostrel", false},
      {{}, false},
  };
  for (const Case& c : cases) {
    WaveOutput recorder(4096);
    recorder.setDefaultFolder(c.defaultFolder.string());
    // With no folder set, the destination is the default folder.
    EXPECT_EQ(recorder.destination(), c.defaultFolder.string());
    EXPECT_EQ(recorder.checkFolder(), c.writable) << c.defaultFolder;
    recorder.setFolder((home.path() / "a file" / "takes").c_str());
    EXPECT_FALSE(recorder.checkFolder()) << "a folder the user set is not created";
    // Clearing the folder text falls back to the default folder.
    recorder.setFolder("");
    EXPECT_EQ(recorder.destination(), c.defaultFolder.string());
  }
  WaveOutput recorder(4096);
  recorder.setDefaultFolder(cases[0].defaultFolder.string());
  record(recorder, ramp(100, 0.5));
  recorder.stopRecording(0, 44100.0);
  waitForWriter(recorder);
  // The first take creates the default folder, which did not exist before.
  EXPECT_EQ(readWav(cases[0].defaultFolder / "Ostrel Render 1.wav").info.frames, 100);
}

// A take whose folder cannot be written is kept whole, said so once, and written as soon as the
// folder can be; until then the writer stays busy, so a new recording waits.
TEST(WaveOutput, ATakeThatCannotBeWrittenIsKeptUntilItsFolderCanBe) {
  TemporaryFolder folder;
  std::ofstream(folder.path() / "a file") << "x";
  const fs::path unwritable = folder.path() / "a file" / "takes";
  WaveOutput recorder(4096);
  std::atomic<int> changes{0};
  // The listener runs once when the take is kept and once more when it is finally written.
  recorder.setKeptTakeListener([&] { ++changes; });
  recorder.setFolder(unwritable.c_str());
  const Take take = ramp(1000, 0.5);
  // Captures the message written to stderr when the take is kept.
  testing::internal::CaptureStderr();
  record(recorder, take);
  // 10 frames of latency leave 990 of the 1000.
  recorder.stopRecording(10, 44100.0);
  for (int i = 0; i < 2000 && !recorder.takeKept(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(recorder.takeKept());
  EXPECT_NE(said.find("Could not write the take to " + unwritable.string()), std::string::npos) << said;
  EXPECT_EQ(changes.load(), 1);
  EXPECT_TRUE(recorder.busy());
  ASSERT_TRUE(recorder.start());
  EXPECT_FALSE(recorder.beginRecording()) << "one take at a time";

  // Waits past one retry period to show that a retry into the same unwritable folder still keeps
  // the take.
  std::this_thread::sleep_for(std::chrono::milliseconds(WaveOutput::kRetryMilliseconds + 200));
  EXPECT_TRUE(recorder.takeKept()) << "still no folder to write to";
  // Once the folder is writable, the next retry writes the take.
  recorder.setFolder(folder.str().c_str());
  waitForWriter(recorder);
  EXPECT_FALSE(recorder.takeKept());
  EXPECT_EQ(changes.load(), 2);
  const WavContents wav = readWav(render(folder, 1));
  ASSERT_EQ(wav.info.frames, 990);
  // File frame 500 holds source frame 510, because of the 10 dropped frames.
  EXPECT_EQ(wav.samples[2 * 500] / 256, int(std::trunc(take.left[510] * 8388608.0)));
  EXPECT_TRUE(recorder.beginRecording()) << "the recording that waited";
}

// A kept take goes when the user discards it, and to the default folder when the recorder ends
// (the program closes, the plug-in is removed) with its folder still unwritable.
TEST(WaveOutput, AKeptTakeGoesWhenDiscardedOrToTheDefaultFolderAtTheEnd) {
  TemporaryFolder folder;
  std::ofstream(folder.path() / "a file") << "x";
  const fs::path fallback = folder.path() / "Music" / "Ostrel";
  // Runs once discarding the kept take and once letting the recorder's destructor run while the
  // take is still kept.
  for (bool discard : {true, false}) {
    {
      WaveOutput recorder(4096);
      recorder.setDefaultFolder(fallback.string());
      recorder.setFolder((folder.path() / "a file" / "takes").c_str());
      record(recorder, ramp(300, 0.5));
      recorder.stopRecording(0, 44100.0);
      for (int i = 0; i < 2000 && !recorder.takeKept(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_TRUE(recorder.takeKept());
      if (discard) {
        recorder.discardKeptTake();
        EXPECT_FALSE(recorder.takeKept());
        waitForWriter(recorder);
        // A discarded take is not written to the default folder either, so that folder is never
        // created.
        EXPECT_FALSE(fs::exists(fallback));
      }
    }
    if (!discard) {
      // The destructor wrote the kept take to the default folder.
      EXPECT_EQ(readWav(fallback / "Ostrel Render 1.wav").info.frames, 300);
    }
  }
}

TEST(WaveOutput, LongFolderKeepsTheWholePath) {
  TemporaryFolder folder;
  fs::path deep = folder.path();
  while (deep.string().size() < 260) deep /= std::string(40, 'd');
  // 40-character segments are added until the folder passes 260 characters, so the file path
  // exceeds 255.
  fs::create_directories(deep);
  WaveOutput recorder(4096);
  recorder.setFolder(deep.c_str());
  record(recorder, ramp(10, 0.5));
  recorder.stopRecording(0, 44100.0);
  waitForWriter(recorder);
  const fs::path expected = deep / "Ostrel Render 1.wav";
  EXPECT_GT(expected.string().size(), 255u);
  EXPECT_EQ(recorder.outputPath(), expected.string());
  EXPECT_EQ(readWav(expected).info.frames, 10);
}

// A new recording armed while the writer still writes the last one waits for it, and each
// keeps its own buffers. Nothing holds the writer, so an attempt shows the refusal only when the
// writer is still busy after it: busy never turns on again by itself, so it was busy throughout.
TEST(WaveOutput, NewRecordingWaitsForTheBusyWriter) {
  TemporaryFolder folder;
  // Two million frames keep the writer busy long enough that a new attempt can arrive while it is
  // still writing.
  constexpr int kLong = 2'000'000;
  WaveOutput recorder(2 * kLong);
  recorder.setFolder(folder.str().c_str());
  const Take first = ramp(kLong, 0.25);
  int written = 0;
  bool refusedWhileBusy = false;
  // Up to five takes, stopping once an attempt has been seen refused while the writer was busy.
  while (!refusedWhileBusy && written < 5) {
    record(recorder, first, 4096);
    recorder.stopRecording(0, 44100.0);
    ++written;
    EXPECT_TRUE(recorder.busy()) << "set before the writer starts";
    ASSERT_TRUE(recorder.start());
    const bool began = recorder.beginRecording();
    refusedWhileBusy = recorder.busy();
    if (refusedWhileBusy) {
      EXPECT_FALSE(began);
      EXPECT_TRUE(recorder.armed());
    }
    waitForWriter(recorder);
    // If the attempt began after the writer finished, stopping with no frames writes no file, so
    // the file numbers stay consecutive.
    if (began) recorder.stopRecording(0, 44100.0); // nothing recorded: no file
  }
  ASSERT_TRUE(refusedWhileBusy) << "the writer finished before each of " << written << " attempts";
  // The recording that waited begins now that the writer is idle.
  ASSERT_TRUE(recorder.beginRecording());
  const Take second = ramp(1000, -0.5);
  const double* channels[2] = {second.left.data(), second.right.data()};
  recorder.appendBlock(channels, 1000);
  recorder.stopRecording(0, 44100.0);
  waitForWriter(recorder);

  // Each long take got its own number in order, and the short take got the next number.
  for (int number = 1; number <= written; ++number)
    EXPECT_EQ(readWav(render(folder, number)).info.frames, kLong);
  const WavContents wav = readWav(render(folder, written + 1));
  ASSERT_EQ(wav.info.frames, 1000);
  EXPECT_EQ(wav.samples[2 * 500] / 256, int(std::trunc(second.left[500] * 8388608.0)));
}

TEST(WaveOutput, DestructionWaitsForTheWriter) {
  TemporaryFolder folder;
  {
    // The destructor must finish writing all 500,000 frames before the file is read below.
    WaveOutput recorder(1'000'000);
    recorder.setFolder(folder.str().c_str());
    record(recorder, ramp(500'000, 0.5), 4096);
    recorder.stopRecording(0, 44100.0);
  }
  EXPECT_EQ(readWav(render(folder, 1)).info.frames, 500'000);
}

TEST(WaveOutput, FolderFieldIsTheFirst256BytesZeroPadded) {
  WaveOutput recorder;
  recorder.setFolder("/short");
  char field[256];
  recorder.copyFolderField(field, sizeof field);
  // A short folder fills the rest of the 256-byte field with zeros.
  EXPECT_EQ(std::string(field, sizeof field), std::string("/short") + std::string(250, '\0'));
  const std::string longText(300, 'L');
  recorder.setFolder(longText.c_str());
  recorder.copyFolderField(field, sizeof field);
  // Text of 256 bytes or more is cut to 256 bytes, with no terminator.
  EXPECT_EQ(std::string(field, sizeof field), longText.substr(0, 256));
  recorder.setFolder(field, sizeof field);
  EXPECT_EQ(recorder.folder(), longText.substr(0, 256)) << "an unterminated field reads back whole";
}
