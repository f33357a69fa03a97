// The application frame's rules by tables: which controls a state shows and enables, the
// captions, the version list and the event each button raises.
#include "app/TAppFrameState.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/MessageTexts.h"

namespace korvel {
namespace {

TFrameFacts Facts(const std::string& name, const std::string& installed, const std::string& latest = "3.0.0.0") {
  TFrameFacts facts;
  facts.AppName = name;
  facts.Installed = installed != "0.0.0.0";
  facts.InstalledVersion = installed;
  facts.LatestVersion = latest;
  // Catalogue order is not display order: the list sorts by name.
  facts.Versions = {{"3.0.0.0", "3.0 (2026)", "", true}, {"1.0.0.0", "1.0 (2024)", "", true},
                    {"2.0.0.0", "2.0 (2025)", "", true}};
  return facts;
}

// Collects the names in the numeric order of TFrameControl, so the expected strings in these tests
// depend on that order. The extra visibility check makes EnabledControls leave out a control that
// is enabled but hidden.
std::string Join(const TAppFrameState& state, bool (TAppFrameState::*test)(TFrameControl) const) {
  std::string names;
  for (int index = 0; index < kFrameControlCount; ++index) {
    const auto control = static_cast<TFrameControl>(index);
    if (!(state.*test)(control) || !state.Visible(control)) continue;
    names += (names.empty() ? "" : " ") + std::string(FrameControlName(control));
  }
  return names;
}
std::string VisibleControls(const TAppFrameState& state) { return Join(state, &TAppFrameState::Visible); }
std::string EnabledControls(const TAppFrameState& state) { return Join(state, &TAppFrameState::Enabled); }

// Joins the version numbers, not their captions, in list order. An empty list gives an empty
// string, which the selection check below relies on.
std::string ListNames(const TAppFrameState& state) {
  std::string names;
  for (const TFrameVersion& version : state.VersionList()) names += (names.empty() ? "" : "|") + version.Value;
  return names;
}

class AppFrameStateTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildMessageTexts(); }
};

TEST_F(AppFrameStateTest, InitialStateByInstallation) {
  struct Case {
    const char* what;
    TFrameFacts facts;
    const char* visible;
    const char* updateCaption;
    const char* installedText;
    const char* list;
    TFrameEvent updateEvent;
    const char* updateArguments;
  };
  TFrameFacts onlyInstalledAvailable = Facts("Beam", "2.0.0.0", "2.0.0.0");
  onlyInstalledAvailable.Versions[0].Available = false;
  onlyInstalledAvailable.Versions[1].Available = false;
  TFrameFacts unknownInstalled = Facts("Beam", "2.5.0.0");
  const Case cases[] = {
      {"not installed", Facts("Beam", "0.0.0.0"), "btnUpdate btnViewLatestVersionChange KvllbAllVersions", "Install",
       "This product is not installed.", "1.0.0.0|2.0.0.0|3.0.0.0", TFrameEvent::Install, "|3.0.0.0"},
      {"older installed", Facts("Beam", "2.0.0.0"),
       "btnValidate btnViewInstalledVersionChange btnUpdate btnViewLatestVersionChange KvllbAllVersions", "Update",
       "2.0 (2025)", "1.0.0.0|3.0.0.0", TFrameEvent::Update, "2.0.0.0|3.0.0.0"},
      {"latest installed", Facts("Beam", "3.0.0.0", "3.0.0.0"),
       "btnValidate btnViewInstalledVersionChange lbUpToDate KvllbAllVersions", "Update", "3.0 (2026)",
       "1.0.0.0|2.0.0.0", TFrameEvent::Update, "3.0.0.0|3.0.0.0"},
      {"only the installed version available", onlyInstalledAvailable,
       "btnValidate btnViewInstalledVersionChange lbUpToDate", "Update", "2.0 (2025)", "", TFrameEvent::Update,
       "2.0.0.0|2.0.0.0"},
      {"installed version not in the catalogue", unknownInstalled,
       "btnValidate btnViewInstalledVersionChange btnUpdate btnViewLatestVersionChange KvllbAllVersions", "Update",
       "2.5.0.0", "1.0.0.0|2.0.0.0|3.0.0.0", TFrameEvent::Update, "2.5.0.0|3.0.0.0"},
      {"the client lists nothing older than itself", Facts("KORVEL Connect", "2.0.0.0"),
       "btnValidate btnViewInstalledVersionChange btnUpdate btnViewLatestVersionChange KvllbAllVersions", "Update",
       "2.0 (2025)", "3.0.0.0", TFrameEvent::Update, "2.0.0.0|3.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAppFrameState state(c.facts);
    state.Initialize();
    EXPECT_EQ(VisibleControls(state), c.visible);
    EXPECT_EQ(EnabledControls(state), c.visible) << "idle: everything shown is usable";
    EXPECT_EQ(state.UpdateCaption(), c.updateCaption);
    EXPECT_EQ(state.InstalledVersionText(), c.installedText);
    EXPECT_EQ(ListNames(state), c.list);
    EXPECT_EQ(state.SelectedIndex(), ListNames(state).empty() ? -1 : 0);
    EXPECT_EQ(state.AllVersionsCaption(), "+ Available versions");
    const TFrameRequest request = state.Update();
    EXPECT_EQ(request.Event, c.updateEvent);
    EXPECT_EQ(request.InstalledVersion + "|" + request.Version, c.updateArguments);
    EXPECT_EQ(state.AppRunMode(), c.updateEvent == TFrameEvent::Install ? aFrameInstall : aFrameUpdate);
  }
}

TEST_F(AppFrameStateTest, ClientUpdatedByTheAdministratorSaysSoInsteadOfOfferingUpdate) {
  TFrameFacts administered = Facts("KORVEL Connect", "2.0.0.0");
  administered.UpdatedByAdministrator = true;
  TAppFrameState state(administered);
  state.Initialize();
  EXPECT_EQ(VisibleControls(state), "btnValidate btnViewInstalledVersionChange lbUpToDate KvllbAllVersions");
  EXPECT_EQ(state.UpToDateText(), "Your administrator installs the updates of this program.");

  TFrameFacts current = Facts("KORVEL Connect", "3.0.0.0");
  current.UpdatedByAdministrator = true;
  // Having the latest version takes precedence over the administrator's text, although the flag is
  // still set.
  state.UpdateUI(utValidateComplete, current);
  EXPECT_EQ(state.UpToDateText(), "Your version is up to date.") << "once the package brought the latest";

  // Moved to a folder of the user's own, the client updates itself again.
  TFrameFacts own = Facts("KORVEL Connect", "2.0.0.0");
  state.UpdateUI(utValidateComplete, own);
  EXPECT_EQ(VisibleControls(state),
            "btnValidate btnViewInstalledVersionChange btnUpdate btnViewLatestVersionChange KvllbAllVersions");
}

// The catalogue is empty and the latest version equals the installed one, so no update is due. The
// installed version appears as a bare number because no catalogue entry supplies a caption.
TEST_F(AppFrameStateTest, AnInstallationKnownOnlyFromItsRecordOffersNothingItCannotDo) {
  TFrameFacts recorded;
  recorded.AppName = "Beam";
  recorded.Installed = true;
  recorded.InstalledVersion = "2.0.0.0";
  recorded.LatestVersion = "2.0.0.0";
  recorded.NoVersionsKnown = true;
  TAppFrameState state(recorded);
  state.Initialize();
  // No validation (its list comes from the server), no change log, nothing to update to.
  EXPECT_EQ(VisibleControls(state), "lbUpToDate");
  EXPECT_EQ(state.InstalledVersionText(), "2.0.0.0");
  EXPECT_EQ(state.UpToDateText(), "No versions of it are known yet.");
}

// Tries each operation with each update type, on a fresh state per pair, so that nothing left by
// one combination can hide a failure in another.
TEST_F(AppFrameStateTest, EveryOperationDisablesAndEveryUpdateTypeButRepairCompleteFinishes) {
  struct Operation {
    const char* name;
    TFrameRequest (TAppFrameState::*press)();
    TFrameRunMode mode;
    bool keepsRowOpen;
  };
  const Operation operations[] = {
      {"Validate", &TAppFrameState::Validate, aValidate, false},
      {"Update", &TAppFrameState::Update, aFrameUpdate, false},
      {"Install selected", &TAppFrameState::InstallSelected, aFrameUpdate, true},
      {"Repair", &TAppFrameState::Repair, aRepair, false},
  };
  for (const Operation& operation : operations) {
    for (int type = utUpdateComplete; type <= utCancelledByUser; ++type) {
      SCOPED_TRACE(std::string(operation.name) + ", update type " + std::to_string(type));
      TAppFrameState state(Facts("Beam", "2.0.0.0"));
      state.Initialize();
      // A failed validation and an opened version row give the press something to undo: it must
      // hide the status, and close the row except when the selected version is being installed
      // from it.
      state.ShowValidationResult(false);
      state.ToggleAllVersions();
      (state.*operation.press)();
      EXPECT_EQ(state.AppRunMode(), operation.mode);
      EXPECT_FALSE(state.Visible(TFrameControl::lbInstallationStatus)) << "a new operation hides the status";
      EXPECT_EQ(state.AllVersionsShown(), operation.keepsRowOpen);
      EXPECT_EQ(state.AllVersionsCaption(), operation.keepsRowOpen ? "- Available versions" : "+ Available versions");
      EXPECT_EQ(EnabledControls(state), "") << "nothing but the progress row is usable while it runs";
      state.ShowProgressBar(true);
      // The cancel request is recorded before the operation ends, so the checks below can tell a
      // type that clears it from one that leaves it.
      state.Cancel();
      EXPECT_EQ(EnabledControls(state), "lbSetupName ProgressBar btnCancel");

      state.UpdateUI(static_cast<TUpdateType>(type), Facts("Beam", "2.0.0.0"));
      // For this type the cancel request, the progress row and the disabled controls must all stay
      // as they were.
      if (type == utRepairComplete) {
        EXPECT_TRUE(state.CancelState()) << "a finished repair changes nothing";
        EXPECT_TRUE(state.ProgressShown());
        EXPECT_FALSE(state.ControlsEnabled());
      } else {
        EXPECT_FALSE(state.CancelState());
        EXPECT_FALSE(state.ProgressShown());
        EXPECT_TRUE(state.Enabled(TFrameControl::btnUpdate));
        EXPECT_EQ(state.AppRunMode(), operation.mode) << "the mode outlives the operation";
      }
    }
  }
}

// Follows the notice from a cancelled update to its removal. It is shown in lbSetupName, the label
// that also belongs to the running progress row, so here the label must be visible while the bar
// and the cancel button are not.
TEST_F(AppFrameStateTest, ACancelEndsInACalmNoticeUntilTheNextOperation) {
  TAppFrameState state(Facts("Beam", "2.0.0.0"));
  state.Initialize();
  EXPECT_EQ(state.NoticeText(), "");
  state.Update();
  state.ShowProgressBar(true);
  EXPECT_EQ(state.NoticeText(), "") << "no notice while the bar runs";
  state.Cancel();
  state.UpdateUI(utCancelledByUser, Facts("Beam", "2.0.0.0"));
  EXPECT_EQ(state.NoticeText(), "Cancelled — nothing was changed.");
  EXPECT_TRUE(state.Visible(TFrameControl::lbSetupName));
  EXPECT_FALSE(state.Visible(TFrameControl::ProgressBar));
  EXPECT_FALSE(state.Visible(TFrameControl::btnCancel));
  EXPECT_FALSE(state.CancelState());
  EXPECT_TRUE(state.Enabled(TFrameControl::btnUpdate)) << "the person may start again";
  EXPECT_EQ(state.InstalledVersionText(), "2.0 (2025)");

  // Refusals and other ends are no cancel of the person's: they show no notice.
  for (const TUpdateType other : {utCancelledUpdate, utUpdateComplete}) {
    TAppFrameState refused(Facts("Beam", "2.0.0.0"));
    refused.Update();
    refused.UpdateUI(other, Facts("Beam", "2.0.0.0"));
    EXPECT_EQ(refused.NoticeText(), "") << other;
    EXPECT_FALSE(refused.Visible(TFrameControl::lbSetupName)) << other;
  }

  // The next operation, or a validation's verdict, takes the notice's place.
  state.Validate();
  EXPECT_EQ(state.NoticeText(), "");
  // A second cancel brings the notice back, so the verdict has one to replace; otherwise the next
  // check would pass on the notice Validate had already removed.
  state.UpdateUI(utCancelledByUser, Facts("Beam", "2.0.0.0"));
  state.ShowValidationResult(true);
  EXPECT_EQ(state.NoticeText(), "");
  EXPECT_FALSE(state.Visible(TFrameControl::lbSetupName));
}

TEST_F(AppFrameStateTest, AnUnknownUpdateTypeIsAnError) {
  TAppFrameState state(Facts("Beam", "2.0.0.0"));
  try {
    state.UpdateUI(static_cast<TUpdateType>(8), Facts("Beam", "2.0.0.0"));
    // Reached only when nothing was thrown. An exception not derived from std::runtime_error
    // passes the handler below and fails the test by itself.
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unexpected update type: 8");
  }
}

// The verdict ends the operation without an UpdateUI call: the progress row goes and the controls
// are usable again. The status and btnViewResult appear and btnViewInstalledVersionChange, shown
// in the idle frame, disappears; btnRepair joins only after a failed verdict.
TEST_F(AppFrameStateTest, ValidationResultShowsStatusAndRepairOnlyWhenNotCorrect) {
  struct Case {
    bool valid;
    const char* visible;
    const std::string& text;
  };
  const Case cases[] = {
      {true, "btnValidate imgInstallationStatus lbInstallationStatus btnViewResult btnUpdate "
             "btnViewLatestVersionChange KvllbAllVersions",
       MessageTexts().InstallationCorrect},
      {false, "btnValidate imgInstallationStatus lbInstallationStatus btnViewResult btnRepair btnUpdate "
              "btnViewLatestVersionChange KvllbAllVersions",
       MessageTexts().InstallationNotCorrect},
  };
  for (const Case& c : cases) {
    TAppFrameState state(Facts("Beam", "2.0.0.0"));
    state.Initialize();
    state.Validate();
    state.ShowProgressBar(true);
    state.ShowValidationResult(c.valid);
    EXPECT_EQ(VisibleControls(state), c.visible);
    EXPECT_EQ(EnabledControls(state), c.visible);
    EXPECT_EQ(state.StatusText(), c.text);
    EXPECT_EQ(state.StatusValid(), c.valid);
  }
}

// One state serves the whole sequence. A press disables the controls, but the methods still
// answer, so no UpdateUI is needed between presses.
TEST_F(AppFrameStateTest, ButtonsRaiseTheirEventsWithTheRightVersions) {
  TFrameFacts facts = Facts("Beam", "2.0.0.0");
  // 3.0 can only be installed over versions newer than 2.0.
  facts.Versions[0].InstallVersionFrom = "2.0.0.0";
  TAppFrameState state(facts);
  state.Initialize();
  const TFrameRequest update = state.Update();
  EXPECT_EQ(update.Event, TFrameEvent::Install) << "needs a full install";
  EXPECT_EQ(update.Version, "3.0.0.0");
  EXPECT_EQ(state.AppRunMode(), aFrameInstall);

  state.ToggleAllVersions();
  ASSERT_EQ(state.SelectedVersion(), "1.0.0.0");
  TFrameRequest request = state.InstallSelected();
  EXPECT_EQ(request.Event, TFrameEvent::Update);
  EXPECT_EQ(request.InstalledVersion + "|" + request.Version, "2.0.0.0|1.0.0.0");
  state.Select(1);
  request = state.InstallSelected();
  EXPECT_EQ(request.Event, TFrameEvent::Install);
  EXPECT_EQ(request.Version, "3.0.0.0");

  request = state.Repair();
  EXPECT_EQ(request.Event, TFrameEvent::Update);
  // A repair is requested as an update from the installed version to itself.
  EXPECT_EQ(request.InstalledVersion + "|" + request.Version, "2.0.0.0|2.0.0.0");
  request = state.Validate();
  EXPECT_EQ(request.Event, TFrameEvent::Validate);
  EXPECT_EQ(request.InstalledVersion, "2.0.0.0");
  EXPECT_EQ(state.ViewLatestChanges().Version, "3.0.0.0");
  EXPECT_EQ(state.ViewInstalledChanges().Version, "2.0.0.0");
  EXPECT_EQ(state.ViewSelectedChanges().Version, "3.0.0.0");
  EXPECT_EQ(state.ViewResult().Event, TFrameEvent::ViewValidationResult);

  TFrameFacts nothingListed = Facts("Beam", "2.0.0.0");
  // Only the installed version remains in the catalogue, and it is not listed, so there is no
  // selection. InstallSelected must then return without starting an operation, which would disable
  // the controls.
  nothingListed.Versions.resize(1);
  nothingListed.Versions[0] = {"2.0.0.0", "2.0", "", true};
  TAppFrameState empty(nothingListed);
  empty.Initialize();
  EXPECT_EQ(empty.InstallSelected().Event, TFrameEvent::None) << "nothing selected, nothing happens";
  EXPECT_TRUE(empty.ControlsEnabled());
  EXPECT_EQ(empty.ViewSelectedChanges().Version, "");
}

TEST_F(AppFrameStateTest, CompletedUpdateRefreshesVersionsAndKeepsTheSelection) {
  TAppFrameState state(Facts("Beam", "1.0.0.0"));
  state.Initialize();
  state.ToggleAllVersions();
  state.WheelStep(+1);
  state.WheelStep(+1);
  EXPECT_EQ(state.SelectedIndex(), 1) << "the wheel stops at the last entry";
  state.WheelStep(-1);
  state.WheelStep(-1);
  EXPECT_EQ(state.SelectedIndex(), 0) << "and at the first";
  state.Select(1);
  state.InstallSelected();
  state.UpdateUI(utUpdateComplete, Facts("Beam", "3.0.0.0"));
  EXPECT_EQ(ListNames(state), "1.0.0.0|2.0.0.0");
  EXPECT_EQ(state.SelectedIndex(), 1);
  EXPECT_EQ(state.InstalledAppVersion(), "3.0.0.0");
  EXPECT_TRUE(state.Visible(TFrameControl::lbUpToDate));
  EXPECT_FALSE(state.Visible(TFrameControl::btnUpdate));

  state.UpdateUI(utValidateComplete, Facts("Beam", "2.0.0.0", "2.0.0.0"));
  EXPECT_EQ(ListNames(state), "1.0.0.0|3.0.0.0");
  EXPECT_FALSE(state.Visible(TFrameControl::lbUpToDate)) << "the latest version stays the one taken at creation";
}

// The word is replaced at each occurrence regardless of letter case, so "korvel korVEL" changes
// twice, while "Korve", one letter short, stays as it is.
TEST(AppFrameStateNames, EveryKorvelIsWrittenInCapitals) {
  const std::pair<const char*, const char*> cases[] = {
      {"Korvel Draw", "KORVEL Draw"}, {"korvel korVEL", "KORVEL KORVEL"}, {"Beam", "Beam"}, {"Korve", "Korve"}};
  for (const auto& [name, shown] : cases) {
    TFrameFacts facts;
    facts.AppName = name;
    EXPECT_EQ(TAppFrameState(facts).DisplayName(), shown);
  }
}

}  // namespace
}  // namespace korvel
