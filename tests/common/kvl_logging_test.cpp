#include "common/KvlLogging.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/MessageDialogs.h"
#include "common/RecordingLogTarget.h"
#include "common/TRecordingPresenter.h"

namespace korvel {
namespace {

class KvlLoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_presenter = std::make_shared<TRecordingPresenter>();
    InstallMessagePresenter(m_presenter);
    DebugLogging = false;
  }
  void TearDown() override {
    InstallMessagePresenter(nullptr);
    ReleaseLogTarget();
    DebugLogging = false;
  }
  std::shared_ptr<TRecordingPresenter> m_presenter;
};

TEST_F(KvlLoggingTest, WithoutTargetInfoIsDroppedSilently) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Log(nullptr, llInfo, "quiet"));
  EXPECT_FALSE(LogInfo("quiet too"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(m_presenter->Count(), 0u);
}

TEST_F(KvlLoggingTest, AlertShowsBoxThenReachesTarget) {
  EXPECT_FALSE(Log(nullptr, llAlert, "disk on fire"));
  test::RecordingLogTarget target(true);
  EXPECT_TRUE(Log(&target, llAlert, "second alert"));

  const auto boxes = m_presenter->Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "disk on fire");
  EXPECT_EQ(boxes[0].Caption, "Log alert");
  EXPECT_EQ(boxes[0].Style & ~MB_SETFOREGROUND, MB_OK | MB_ICONASTERISK);
  ASSERT_EQ(target.Messages().size(), 1u);
  EXPECT_EQ(target.Messages()[0], std::make_pair(llAlert, std::string("second alert")));
}

TEST_F(KvlLoggingTest, TargetAnswerIsTheResultAndOtherLevelsPassUnchanged) {
  test::RecordingLogTarget refusing(false);
  EXPECT_FALSE(Log(&refusing, llInfo, "a"));
  test::RecordingLogTarget accepting(true);
  EXPECT_TRUE(LogFmt(&accepting, static_cast<TLogLevel>(3), "n=%d s=%s", 12, std::string("x")));
  ASSERT_EQ(accepting.Messages().size(), 1u);
  EXPECT_EQ(accepting.Messages()[0].first, static_cast<TLogLevel>(3));
  EXPECT_EQ(accepting.Messages()[0].second, "n=12 s=x");
  EXPECT_EQ(m_presenter->Count(), 0u);
}

TEST_F(KvlLoggingTest, DebugOffForwardsNothing) {
  test::ScopedProcessLog log;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LogDebug("hidden"));
  EXPECT_FALSE(LogDebugFmt("hidden %d", 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(log.Target().Messages().empty());
}

TEST_F(KvlLoggingTest, DebugOnReachesProcessTarget) {
  test::ScopedProcessLog log;
  DebugLogging = true;
  EXPECT_TRUE(LogDebugFmt("value %s", std::string("v")));
  EXPECT_TRUE(LogInfo("info"));
  const auto messages = log.Target().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], std::make_pair(llDebug, std::string("value v")));
  EXPECT_EQ(messages[1], std::make_pair(llInfo, std::string("info")));
}

TEST_F(KvlLoggingTest, DebugOnWithoutTargetWritesStandardErrorAndReturnsFalse) {
  DebugLogging = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LogDebug("to the debugger channel"));
  EXPECT_FALSE(LogInfo("but not info"));
  EXPECT_FALSE(LogDebug("outside \x1b[2Jtext\x07\r\nsecond line"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "to the debugger channel\noutside \\e[2Jtext\\a | second line\n");
}

TEST_F(KvlLoggingTest, ReleasedTargetBehavesAsNone) {
  auto target = std::make_unique<test::RecordingLogTarget>();
  AttachLogTarget(std::move(target));
  EXPECT_TRUE(LogInfo("kept"));
  ReleaseLogTarget();
  EXPECT_EQ(ProcessLogTarget(), nullptr);
  EXPECT_FALSE(LogInfo("dropped"));
}

}  // namespace
}  // namespace korvel
