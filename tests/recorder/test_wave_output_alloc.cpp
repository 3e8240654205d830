// The recorder's real-time path: this binary replaces the global allocation functions to count
// allocations and to refuse large ones on request.
#include "recorder/WaveOutput.h"
#include "tests/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <linux/seccomp.h>
#include <new>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Counts every allocation made through any of the replaced operators, from any thread.
std::atomic<long> allocations{0};
std::atomic<bool> refuseLarge{false};

// With refuseLarge set, requests of 1 << 16 = 65536 bytes or more fail, while smaller ones still
// succeed.
void* allocate(std::size_t size) {
  ++allocations;
  if (refuseLarge && size >= (1u << 16)) return nullptr;
  // A zero-byte request still gets its own pointer, as operator new requires.
  return std::malloc(size ? size : 1);
}
} // namespace

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow forms return null on refusal instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {
constexpr int kBlock = 256;
// 25600 frames, room for a hundred blocks.
constexpr int32_t kCapacity = 100 * kBlock;

struct Block {
  // Constant stereo blocks, allocated before counting starts so that they are not counted.
  std::vector<double> left = std::vector<double>(kBlock, 0.25), right = std::vector<double>(kBlock, -0.25);
  const double* channels[2] = {left.data(), right.data()};
};
} // namespace

TEST(WaveOutputRealtime, RefusesToArmWhenTheBuffersCannotBeAllocated) {
  WaveOutput recorder(kCapacity);
  // start is where the buffers are allocated, so the refusal applies to it.
  refuseLarge = true;
  EXPECT_FALSE(recorder.start());
  refuseLarge = false;
  EXPECT_FALSE(recorder.armed());
  EXPECT_FALSE(recorder.beginRecording());
  recorder.stopRecording(0, 44100.0); // "Record" off again: nothing to hand over
  EXPECT_FALSE(recorder.busy());

  EXPECT_TRUE(recorder.start()) << "a later attempt may succeed";
  EXPECT_TRUE(recorder.armed());
  EXPECT_EQ(recorder.capacity(), kCapacity);
}

TEST(WaveOutputRealtime, AppendingAllocatesNothing) {
  WaveOutput recorder(kCapacity);
  ASSERT_TRUE(recorder.start());
  ASSERT_TRUE(recorder.beginRecording());
  Block block;
  const long before = allocations.load();
  // 150 blocks, more than fit. The 100th block would reach the capacity, so 99 are kept: 25344
  // frames.
  for (int i = 0; i < 150; ++i) recorder.appendBlock(block.channels, kBlock); // past the end too
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(recorder.frames(), kCapacity - kBlock) << "ends when the next block would reach the end";
  EXPECT_FALSE(recorder.recording());
}

// In strict seccomp mode any system call but read, write and exit kills the process: appending
// a whole recording up to its end there proves it opens, stats and maps nothing.
TEST(WaveOutputRealtime, AppendingMakesNoSystemCall) {
  WaveOutput recorder(kCapacity);
  TemporaryFolder folder;
  recorder.setFolder(folder.str().c_str());
  ASSERT_TRUE(recorder.start());
  ASSERT_TRUE(recorder.beginRecording());
  Block block;
  // The child gets its own copy of the armed recorder; only the child enters seccomp.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit code 77 marks seccomp as unavailable, and the parent turns it into a skip.
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) ::_exit(77);
    // The child ends through the raw exit system call, because strict mode also forbids the
    // exit_group call that the usual exit functions make.
    for (int i = 0; i < 150; ++i) recorder.appendBlock(block.channels, kBlock);
    ::syscall(SYS_exit, recorder.frames() == kCapacity - kBlock && !recorder.recording() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "seccomp is not available here";
  // A forbidden system call kills the child with SIGKILL, which shows up here as the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
