#include "common/MessageDialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/KvlLogging.h"
#include "common/RecordingLogTarget.h"
#include "common/THeadlessPresenter.h"
#include "common/TRecordingPresenter.h"
#include "support/ScopedRecordingPresenter.h"

namespace korvel {
namespace {

class MessageDialogsTest : public ::testing::Test {
 protected:
  test::ScopedRecordingPresenter m_presenter;
};

TEST_F(MessageDialogsTest, ShortFormsUseTheirStylesWithForeground) {
  ShowErrorMessage("e", "KORVEL Connect");
  ShowWarningMessage("w", "KORVEL Connect");
  ShowInfoMessage("i", "KORVEL Connect");
  AskYesNo("q", "KORVEL Connect");
  AskOkCancel("c", "KORVEL Connect");
  const unsigned expected[] = {0x10, 0x30, 0x40, 0x24, 0x31};
  const auto boxes = m_presenter->Boxes();
  ASSERT_EQ(boxes.size(), 5u);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].Style, expected[i] | 0x10000u) << "box " << i;
    EXPECT_EQ(boxes[i].Caption, "KORVEL Connect");
  }
  EXPECT_EQ(boxes[3].Text, "q");
}

TEST_F(MessageDialogsTest, QuestionsAreTrueOnlyForTheirButton) {
  struct Case {
    bool (*ask)(const std::string&, const std::string&);
    int answer;
    bool expected;
  };
  const Case cases[] = {
      {AskYesNo, IDYES, true},
      {AskYesNo, IDNO, false},
      {AskOkCancel, IDOK, true},
      {AskOkCancel, IDCANCEL, false},
  };
  for (const Case& c : cases) {
    m_presenter->QueueAnswer(c.answer);
    EXPECT_EQ(c.ask("?", "t"), c.expected) << "answer " << c.answer;
  }
}

TEST_F(MessageDialogsTest, ShowAMessageReturnsPressedButton) {
  m_presenter->QueueAnswer(IDNO);
  EXPECT_EQ(ShowAMessage("t", "c", MB_YESNO), IDNO);
}

// A presenter that searches for an owner the way the windowed one does, to show that its
// search lines land between the first line and the showing line.
class SearchingPresenter : public TRecordingPresenter {
 public:
  void* FindOwner() override {
    LogInfo("--- GetTopAppWindowHandle");
    LogInfo("  Got active window with handle=7, class=\"Dialog\" and title=\"Settings\"");
    return &m_owner;
  }
  int Show(void* owner, const std::string& text, const std::string& caption,
           unsigned style) override {
    m_seenOwner = owner;
    return TRecordingPresenter::Show(owner, text, caption, style);
  }
  int m_owner = 0;
  void* m_seenOwner = nullptr;
};

TEST_F(MessageDialogsTest, LogLinesComeAroundTheOwnerSearch) {
  test::ScopedProcessLog log;
  auto presenter = std::make_shared<SearchingPresenter>();
  presenter->QueueAnswer(IDYES);
  InstallMessagePresenter(presenter);

  AskYesNo("Delete it?", "KORVEL Connect");

  EXPECT_EQ(presenter->m_seenOwner, &presenter->m_owner);
  const std::vector<std::string> expected = {
      "--- ShowAMessage: msg=\"Delete it?\" title=\"KORVEL Connect\"",
      "--- GetTopAppWindowHandle",
      "  Got active window with handle=7, class=\"Dialog\" and title=\"Settings\"",
      "  Now I'm going to show the window...",
      "  Shown. Result = 6",
  };
  EXPECT_EQ(log.Target().Texts(), expected);
  for (const auto& message : log.Target().Messages()) EXPECT_EQ(message.first, llInfo);
}

TEST_F(MessageDialogsTest, DefaultOwnerSearchLogsNoMainForm) {
  test::ScopedProcessLog log;
  ShowInfoMessage("hello", "cap");
  const std::vector<std::string> expected = {
      "--- ShowAMessage: msg=\"hello\" title=\"cap\"",
      "--- GetTopAppWindowHandle",
      "  Application has no MainForm",
      "  Now I'm going to show the window...",
      "  Shown. Result = 1",
  };
  EXPECT_EQ(log.Target().Texts(), expected);
}

TEST(THeadlessPresenter, AnswersCautiouslyAndWritesToStandardError) {
  InstallMessagePresenter(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(AskYesNo("Really?", "KORVEL Connect"));
  EXPECT_FALSE(AskOkCancel("Go on?", "KORVEL Connect"));
  EXPECT_EQ(ShowAMessage("Done", "KORVEL Connect", MB_OK | MB_ICONASTERISK), IDOK);
  const std::string output = testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find("KORVEL Connect: Really?"), std::string::npos) << output;
  EXPECT_NE(output.find("[Information] KORVEL Connect: Done"), std::string::npos) << output;
}

TEST(THeadlessPresenter, WritesOneLineWithOutsideControlsEscaped) {
  InstallMessagePresenter(nullptr);
  testing::internal::CaptureStderr();
  ShowAMessage("Version 2.0\x1b]0;owned\x07\r\n\r\nInstall?", "KORVEL\x1b[8m Connect",
               MB_OK | MB_ICONASTERISK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Information] KORVEL\\e[8m Connect: Version 2.0\\e]0;owned\\a | Install?\n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(THeadlessPresenter().AskFolder("Install into?", "KORVEL Connect", "/srv/\x1b[2JApps\n"),
            "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Question] KORVEL Connect: Install into? /srv/\\e[2JApps\n");
}

TEST(TRecordingPresenter, ScriptThenDefaultThenUnattendedAnswer) {
  TRecordingPresenter presenter;
  presenter.QueueAnswer(IDYES);
  EXPECT_EQ(presenter.Show(nullptr, "a", "c", MB_YESNO), IDYES);
  EXPECT_EQ(presenter.Show(nullptr, "b", "c", MB_YESNO), IDNO);
  presenter.SetDefaultAnswer(IDOK);
  EXPECT_EQ(presenter.Show(nullptr, "c", "c", MB_OKCANCEL), IDOK);
  EXPECT_EQ(presenter.Count(), 3u);
  presenter.Clear();
  EXPECT_EQ(presenter.Count(), 0u);
}

}  // namespace
}  // namespace korvel
