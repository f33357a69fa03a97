/*
 * Checks a named lock that has one holder at a time, both between objects of one process and
 * between processes. TryAcquire answers without waiting, Release or the end of the process frees
 * the lock, and IsInstanceLockTaken asks without keeping it. The lock files live in a runtime
 * folder that must belong to the user alone, with a per-user temporary folder as the fallback, so
 * the later tests change that folder and the names placed in it.
 */
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestEnvironment.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public test::HermeticTest {};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstReleases) {
  TInstanceLock first("Korvel__5a22b_Mutex");
  // Both objects live in one process, so the lock must belong to the object. A lock owned by the
  // whole process would let the second one in.
  TInstanceLock second("Korvel__5a22b_Mutex");
  EXPECT_FALSE(IsInstanceLockTaken("Korvel__5a22b_Mutex"));
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.TryAcquire()) << "taking a held lock again is harmless";
  EXPECT_TRUE(IsInstanceLockTaken("Korvel__5a22b_Mutex"));
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_FALSE(second.IsHeld());

  TInstanceLock other("KorvelUpdater.exe");
  EXPECT_TRUE(other.TryAcquire()) << "locks of different names are independent";

  first.Release();
  EXPECT_FALSE(IsInstanceLockTaken("Korvel__5a22b_Mutex"));
  EXPECT_TRUE(second.TryAcquire());
}

TEST_F(InstanceLockTest, LockOfAProcessThatEndedWithoutReleasingIsFree) {
  // Two pipes keep the processes in step: the child reports that it holds the lock, then waits
  // until the parent has finished its checks.
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Created after the fork, so the child alone holds the lock.
    TInstanceLock lock("KorvelUpdater.exe");
    const char held = lock.TryAcquire() ? 'y' : 'n';
    (void)::write(toParent[1], &held, 1);
    char go;
    (void)::read(toChild[0], &go, 1);
    ::_exit(0);  // no Release: the lock must end with the process
  }
  char held = 0;
  ASSERT_EQ(::read(toParent[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  TInstanceLock mine("KorvelUpdater.exe");
  EXPECT_FALSE(mine.TryAcquire());
  EXPECT_TRUE(IsInstanceLockTaken("KorvelUpdater.exe"));
  (void)::write(toChild[1], "x", 1);
  int status = 0;
  // The lock is certain to be free only after the child has ended, so trying before this wait
  // would be a race.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(mine.TryAcquire());
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST_F(InstanceLockTest, RuntimeFolderIsUsedOnlyWhenItIsOursAlone) {
  const fs::path runtime = Root() / "run";
  const std::string fallback = (Root() / "tmp").string() + "/korvel-" + std::to_string(::getuid()) + "/";
  EXPECT_EQ(InstanceRuntimeFolder(), runtime.string() + "/");

  ::chmod(runtime.c_str(), 0755);
  EXPECT_EQ(InstanceRuntimeFolder(), fallback) << "a folder others may enter";
  ::chmod(runtime.c_str(), 0700);

  const fs::path link = Root() / "runlink";
  fs::create_directory_symlink(runtime, link);
  // The link leads to the sound 0700 folder, so only its being a link can cause the refusal.
  SetVariable("XDG_RUNTIME_DIR", link.string());
  EXPECT_EQ(InstanceRuntimeFolder(), fallback) << "a link";

  SetVariable("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(InstanceRuntimeFolder(), fallback) << "no runtime folder";
  TInstanceLock lock("KorvelUpdater.exe");
  ASSERT_TRUE(lock.TryAcquire());
  EXPECT_TRUE(fs::exists(fallback + "KorvelUpdater.exe.lock"));
}

TEST_F(InstanceLockTest, NamesCannotLeaveTheRuntimeFolder) {
  const std::string folder = (Root() / "run").string() + "/";
  // Slashes become underscores and dots stay, which leaves a single file name.
  EXPECT_EQ(InstanceRuntimePath("../../etc/x", ".lock"), folder + ".._.._etc_x.lock");
  // Two dots alone contain no slash to replace, so an underscore goes in front: "_" + ".." +
  // ".sock".
  EXPECT_EQ(InstanceRuntimePath("..", ".sock"), folder + "_...sock");
  TInstanceLock lock("../escape");
  ASSERT_TRUE(lock.TryAcquire());
  // Taken literally, the name would lead from run up to this path.
  EXPECT_FALSE(fs::exists(Root() / "escape.lock"));
}

TEST_F(InstanceLockTest, FailsWhenNoFolderCanBeHad) {
  // A regular file where the temporary folder should be: no runtime folder, no fallback.
  test::WriteTextFile(Root() / "blocker", "");
  SetVariable("XDG_RUNTIME_DIR", std::nullopt);
  SetVariable("TMPDIR", (Root() / "blocker").string());
  EXPECT_EQ(InstanceRuntimeFolder(), "");
  TInstanceLock lock("KorvelUpdater.exe");
  EXPECT_FALSE(lock.TryAcquire());
  // Without a folder TryAcquire fails although nobody holds the lock, so its false does not prove
  // that another instance is running.
  EXPECT_FALSE(IsInstanceLockTaken("KorvelUpdater.exe"));
}

}  // namespace
}  // namespace korvel
