/*
 * Tests SharedBlock, a block shared across processes under a name. In it each instance takes a
 * numbered slot, and all instances share one tuning table, a folder field and the number of the
 * link's owner. TestBlockEnvironment supplies the block's name. RawBlock maps the same block, so
 * the tests can read and change its bytes directly. The tests cover who owns the link in a new
 * block, requesting and giving up the link, slot reuse, a full block, and two processes sharing
 * it, including one killed while holding a slot and the lock.
 */
#include "core/SharedBlock.h"
#include "core/SharedBlockLock.h"
#include "tests/core/SharedBlockTesting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/wait.h>
#include <vector>

namespace {
std::string loadedFolder(const SharedBlock& block) {
  std::string field(SharedBlock::kFolderFieldSize, '\0');
  // Fills a zero-initialised buffer of the field's full size, so the comparison covers the padding
  // after the text too.
  block.loadFolderField(field.data());
  return field;
}

// Compares byte by byte, so tables match only if they were stored bit for bit the same.
bool sameTuning(const TuningData& a, const TuningData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Runs body in a child process and returns its exit status (or 128 + the signal that ended it).
template <typename Body>
int inChildProcess(Body body) {
  const pid_t pid = ::fork();
  // _exit ends the child without running the atexit handlers or static destructors it inherited,
  // and body's return value becomes the exit status.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives 128 plus the signal number, e.g. 128 + 9 = 137 for SIGKILL.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace

TEST(SharedBlock, FirstInstanceWithTuningDataPublishesItAndNobodyOwnsTheLink) {
  TestBlockEnvironment env;
  const TuningData first = tuningWithBase(1000), second = tuningWithBase(5000);
  // An instance given tuning data publishes it and its folder, and leaves the link without an
  // owner.
  SharedBlock a(&first, folderField("/takes").c_str());
  EXPECT_EQ(a.slot(), 0);
  EXPECT_EQ(a.owner(), SharedBlock::kNoOwner);
  EXPECT_FALSE(a.ownsLink());

  SharedBlock b(&second, folderField("/other").c_str());
  EXPECT_EQ(b.slot(), 1);
  EXPECT_EQ(b.owner(), SharedBlock::kNoOwner) << "a second instance changes neither owner nor data";
  TuningData loaded;
  b.loadTuning(loaded);
  EXPECT_TRUE(sameTuning(loaded, first));
  EXPECT_EQ(loadedFolder(b), folderField("/takes"));

  RawBlock raw(env.name);
  // With slots 0 and 1 taken, bytes 0, 1 and 2 read 1, 1, 0. The tuning starts at 1032 with the
  // same 960-byte table layout as the file, so pulseWidthLow sits at 1032 + 960 = 1992,
  // pulseWidthRange at 2000 and the folder at 2008.
  EXPECT_EQ(raw.bytes()[0], 1);
  EXPECT_EQ(raw.bytes()[1], 1);
  EXPECT_EQ(raw.bytes()[2], 0);
  double value;
  std::memcpy(&value, raw.bytes() + 1032 + 8 * 41, 8);
  EXPECT_EQ(value, first.table[1][1]);
  std::memcpy(&value, raw.bytes() + 1992, 8);
  EXPECT_EQ(value, first.pulseWidthLow);
  std::memcpy(&value, raw.bytes() + 2000, 8);
  EXPECT_EQ(value, first.pulseWidthRange);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw.bytes()) + 2008), "/takes");
}

TEST(SharedBlock, FirstInstanceWithoutTuningDataOwnsTheLinkOfAFreshBlock) {
  TestBlockEnvironment env;
  // Without tuning data the first instance owns the link, because a new block's owner field is 0,
  // slot 0's own number; its folder is not published.
  SharedBlock a(nullptr, folderField("/ignored").c_str());
  EXPECT_EQ(a.slot(), 0);
  EXPECT_EQ(a.owner(), 0) << "a fresh block reads owner 0";
  EXPECT_TRUE(a.ownsLink());
  EXPECT_EQ(loadedFolder(a), std::string(SharedBlock::kFolderFieldSize, '\0'));
}

TEST(SharedBlock, RequestTakeOverReleaseAndAFreshBlockAfterTheLast) {
  TestBlockEnvironment env;
  const TuningData tuning = tuningWithBase(1000);
  auto a = std::make_unique<SharedBlock>(&tuning, folderField("/a").c_str());
  auto b = std::make_unique<SharedBlock>(nullptr, folderField("/b").c_str());
  ASSERT_TRUE(b->requestLink());
  EXPECT_EQ(b->owner(), 1);
  EXPECT_TRUE(b->ownsLink());
  EXPECT_FALSE(a->ownsLink());
  ASSERT_TRUE(a->requestLink());
  EXPECT_FALSE(b->ownsLink()) << "the previous owner sees it at its next check";

  // Teardown of a non-owner leaves the owner alone; the owner's own stop clears it.
  EXPECT_FALSE(b->giveUpLink());
  b.reset();
  EXPECT_EQ(a->owner(), 0);
  EXPECT_TRUE(a->giveUpLink());
  EXPECT_EQ(a->owner(), SharedBlock::kNoOwner);
  EXPECT_FALSE(a->giveUpLink());
  SharedBlock c(nullptr, folderField("/c").c_str());
  EXPECT_EQ(c.slot(), 1) << "the freed slot is the first free one";

  const TuningData newer = tuningWithBase(3000);
  a->publishTuning(newer);
  TuningData loaded;
  c.loadTuning(loaded);
  EXPECT_TRUE(sameTuning(loaded, newer));
  EXPECT_EQ(loadedFolder(c), folderField("/a")) << "publishing tuning leaves the folder";

  a.reset();
  EXPECT_TRUE(blockExists(env.name));
  c.release();
  EXPECT_FALSE(blockExists(env.name)) << "the last instance removes the block";

  // With the block removed, the next instance starts it afresh: slot 0, owner 0 and an all-zero
  // tuning.
  SharedBlock fresh(nullptr, folderField("").c_str());
  EXPECT_EQ(fresh.slot(), 0);
  EXPECT_EQ(fresh.owner(), 0);
  fresh.loadTuning(loaded);
  EXPECT_TRUE(sameTuning(loaded, TuningData{}));
}

TEST(SharedBlock, WithEverySlotTakenAnInstanceHasNoSlotAndWritesNothing) {
  TestBlockEnvironment env;
  const TuningData tuning = tuningWithBase(1000);
  std::vector<std::unique_ptr<SharedBlock>> instances;
  for (int i = 0; i < SharedBlock::kSlotCount; ++i)
    instances.push_back(std::make_unique<SharedBlock>(&tuning, folderField("/f").c_str()));
  EXPECT_EQ(instances.back()->slot(), 1023);

  RawBlock raw(env.name);
  // The owner is set to kNoSlot, the value a slotless instance has as its slot, so this checks
  // that such an instance does not take the owner as itself.
  raw.setOwner(SharedBlock::kNoSlot);
  // A copy of every byte of the block, compared after the extra instance has tried each kind of
  // write.
  std::vector<unsigned char> before(raw.bytes(), raw.bytes() + SharedBlock::kSize);

  {
    const TuningData other = tuningWithBase(9000);
    SharedBlock extra(&other, folderField("/x").c_str());
    EXPECT_EQ(extra.slot(), SharedBlock::kNoSlot);
    EXPECT_FALSE(extra.ownsLink()) << "an owner value of 1024 is nobody's";
    EXPECT_FALSE(extra.requestLink());
    extra.publishTuning(other);
    extra.publishFolderField(folderField("/x").c_str());
    EXPECT_FALSE(extra.giveUpLink());
  }
  EXPECT_EQ(std::vector<unsigned char>(raw.bytes(), raw.bytes() + SharedBlock::kSize), before);

  // Destroying the sixth instance frees slot 5, which the next instance takes as the first free
  // one.
  instances.erase(instances.begin() + 5);
  SharedBlock late(nullptr, folderField("").c_str());
  EXPECT_EQ(late.slot(), 5);
}

TEST(SharedBlock, TwoProcessesShareSlotsOwnerAndData) {
  TestBlockEnvironment env;
  const TuningData tuning = tuningWithBase(1000);
  SharedBlock parent(&tuning, folderField("/takes").c_str());

  // The child attaches to the same block by name, must see the parent's tuning and no owner, then
  // takes the link; a mismatch is reported as exit status 100 or 101.
  const int childResult = inChildProcess([] {
    SharedBlock child(nullptr, folderField("").c_str());
    TuningData loaded;
    child.loadTuning(loaded);
    if (!sameTuning(loaded, tuningWithBase(1000)) || child.owner() != SharedBlock::kNoOwner) return 100;
    child.requestLink();
    return child.slot() == 1 && child.ownsLink() ? 0 : 101;
  });
  EXPECT_EQ(childResult, 0);
  EXPECT_EQ(parent.owner(), 1) << "the child took the link";
  EXPECT_FALSE(parent.ownsLink());
  EXPECT_TRUE(parent.requestLink());
  parent.release();
  // The child's SharedBlock was destroyed when the lambda returned, before _exit, so releasing the
  // parent leaves no slot and the block is removed.
  EXPECT_FALSE(blockExists(env.name)) << "the child freed its slot when it ended";
}

TEST(SharedBlock, AProcessThatDiesHoldingASlotAndTheLockBlocksNobody) {
  TestBlockEnvironment env;
  const TuningData tuning = tuningWithBase(1000);
  SharedBlock first(&tuning, folderField("/takes").c_str());

  const int childResult = inChildProcess([&env] {
    SharedBlock child(nullptr, folderField("").c_str());
    // SIGKILL ends the child while it holds both a slot and the block's lock, so no destructor
    // releases either.
    SharedBlockLock held(env.name);
    ::raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(childResult, 128 + SIGKILL);

  // Hangs here (and the test times out) if the dead process still held the lock.
  SharedBlock second(nullptr, folderField("").c_str());
  EXPECT_EQ(second.slot(), 2) << "the dead process's slot stays taken";
  EXPECT_TRUE(second.requestLink());
  EXPECT_TRUE(second.ownsLink());
  EXPECT_TRUE(second.giveUpLink());
  second.release();
  first.release();
  EXPECT_TRUE(blockExists(env.name)) << "a slot still marked keeps the block";
}
