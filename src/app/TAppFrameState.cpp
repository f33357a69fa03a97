/*
 * Holds what one application's frame shows, apart from any widgets. FrameFactsOf takes a snapshot
 * of the application, and the state answers from that snapshot which controls are visible and
 * enabled and what their texts are. A button's method changes the state and returns a request for
 * the caller to carry out; the outcome comes back through UpdateUI or ShowValidationResult, which
 * enable the controls again. UpdateUI also takes a new snapshot, since an operation may have
 * changed the installed version.
 */
#include "app/TAppFrameState.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "app/Elevation.h"
#include "app/TApplicationOperations.h"
#include "catalogue/TKorvelApplication.h"
#include "catalogue/VersionNumbers.h"
#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/StringUtils.h"
#include "common/Translate.h"
#include "config/TextCompare.h"

namespace korvel {

namespace {

// FrameControlName uses a control's numeric value as the index here, so this order must follow the
// enum's.
constexpr std::array<const char*, kFrameControlCount> kControlNames = {
    "btnValidate",
    "btnViewInstalledVersionChange",
    "imgInstallationStatus",
    "lbInstallationStatus",
    "btnViewResult",
    "btnRepair",
    "btnUpdate",
    "btnViewLatestVersionChange",
    "lbUpToDate",
    "KvllbAllVersions",
    "cbAllVersions",
    "btnInstallVersion",
    "btnViewVersionChange",
    "lbSetupName",
    "ProgressBar",
    "btnCancel",
};

}  // namespace

// A value outside the table makes at() throw instead of reading past the end.
const char* FrameControlName(TFrameControl control) {
  return kControlNames.at(static_cast<std::size_t>(control));
}

TFrameFacts FrameFactsOf(const TKorvelApplication& application) {
  TFrameFacts facts;
  facts.AppName = application.Name;
  facts.Installed = application.IsInstalled();
  facts.InstalledVersion = application.InstalledVersion();
  facts.LatestVersion = application.LatestVersion();
  // The name is tested first, so the walk through the whole installation folder is made for the
  // client alone.
  facts.UpdatedByAdministrator = SameTextTrimmed(application.Name, kClientApplicationName) &&
                                 IsElevationRequiredFor(application);
  facts.NoVersionsKnown = application.VersionCount() == 0;
  for (int index = 0; index < application.VersionCount(); ++index) {
    const TVersion* version = application.Items(index);
    facts.Versions.push_back(
        {version->Value, version->Name, version->InstallVersionFrom, version->Available});
  }
  return facts;
}

TAppFrameState::TAppFrameState(TFrameFacts facts)
    : m_facts(std::move(facts)),
      m_latestAppVersion(m_facts.LatestVersion),
      m_installedAppVersion(m_facts.InstalledVersion) {
  FillVersionList();
}

// Rebuilds the list of versions on offer from the facts and puts the selection back on the first
// entry, or on -1 when the list is empty. Callers that want to keep a selection must restore it
// afterwards.
void TAppFrameState::FillVersionList() {
  m_list.clear();
  const bool isClient = SameTextTrimmed(m_facts.AppName, kClientApplicationName);
  for (const TFrameVersion& version : m_facts.Versions) {
    const TVersionCompare order = CompareVersions(version.Value, m_facts.InstalledVersion);
    // The installed version is left out, as installing it again is the task of Repair.
    if (order == vcEqual || !version.Available) continue;
    // The client never offers to go back below the version that runs.
    if (isClient && order == vcSecondIsNewer) continue;
    m_list.push_back(version);
  }
  // Names are ordered as text, so "1.10" comes before "1.9"; entries with equal names keep the
  // order of the facts.
  std::stable_sort(m_list.begin(), m_list.end(),
                   [](const TFrameVersion& a, const TFrameVersion& b) {
                     return FoldCase(a.Name) < FoldCase(b.Name);
                   });
  m_selected = m_list.empty() ? -1 : 0;
}

// Resets what operations and the version row have changed, but keeps the facts, the list and the
// selection.
void TAppFrameState::Initialize() {
  m_installedAppVersion = m_facts.InstalledVersion;
  m_rowOpen = false;
  m_statusShown = false;
  m_enabled = true;
  m_progressShown = false;
  m_cancelState = false;
  m_cancelNoticeShown = false;
}

// Common start of the operations that change or check the installation. The controls stay disabled
// until Finish or ShowValidationResult, and a cancel from an earlier run is forgotten so that it
// cannot stop this one.
void TAppFrameState::StartOperation(bool closeVersionRow) {
  m_statusShown = false;
  m_cancelNoticeShown = false;
  if (closeVersionRow) m_rowOpen = false;
  m_enabled = false;
  m_cancelState = false;
}

TFrameRequest TAppFrameState::Validate() {
  StartOperation(true);
  m_runMode = aValidate;
  return {TFrameEvent::Validate, m_installedAppVersion, std::string()};
}

TFrameRequest TAppFrameState::Update() {
  StartOperation(true);
  // An install request carries no starting version; an update request names both ends.
  if (!m_facts.Installed || NeedsFullInstall(m_installedAppVersion, m_latestAppVersion)) {
    m_runMode = aFrameInstall;
    return {TFrameEvent::Install, std::string(), m_latestAppVersion};
  }
  m_runMode = aFrameUpdate;
  return {TFrameEvent::Update, m_installedAppVersion, m_latestAppVersion};
}

TFrameRequest TAppFrameState::InstallSelected() {
  const std::string selected = SelectedVersion();
  // Returning before StartOperation matters: with nothing selected no operation follows, so
  // nothing would enable the controls again.
  if (selected.empty()) return {};
  // The version row stays open here, as the button pressed belongs to it.
  StartOperation(false);
  if (m_facts.Installed && !NeedsFullInstall(m_installedAppVersion, selected)) {
    m_runMode = aFrameUpdate;
    return {TFrameEvent::Update, m_installedAppVersion, selected};
  }
  m_runMode = aFrameInstall;
  return {TFrameEvent::Install, std::string(), selected};
}

// A repair is an update from the installed version to itself; the run mode is what tells it from a
// real update.
TFrameRequest TAppFrameState::Repair() {
  StartOperation(true);
  m_runMode = aRepair;
  return {TFrameEvent::Update, m_installedAppVersion, m_installedAppVersion};
}

// Only raises the flag that the running operation can ask for. The controls stay disabled until
// that operation reports its end.
TFrameRequest TAppFrameState::Cancel() {
  m_cancelState = true;
  return {TFrameEvent::Cancel, std::string(), std::string()};
}

TFrameRequest TAppFrameState::ViewLatestChanges() const {
  return {TFrameEvent::ViewVersionChange, m_installedAppVersion, m_latestAppVersion};
}

TFrameRequest TAppFrameState::ViewInstalledChanges() const {
  return {TFrameEvent::ViewVersionChange, m_installedAppVersion, m_installedAppVersion};
}

TFrameRequest TAppFrameState::ViewSelectedChanges() const {
  return {TFrameEvent::ViewVersionChange, m_installedAppVersion, SelectedVersion()};
}

TFrameRequest TAppFrameState::ViewResult() const {
  return {TFrameEvent::ViewValidationResult, {}, {}};
}

// The selection goes back to the first entry on closing as well as on opening.
void TAppFrameState::ToggleAllVersions() {
  Select(0);
  m_rowOpen = !m_rowOpen;
}

// Any index is accepted and brought into range: with three entries, 7 becomes 2 and -1 becomes 0.
void TAppFrameState::Select(int index) {
  m_selected = m_list.empty() ? -1 : std::clamp(index, 0, static_cast<int>(m_list.size()) - 1);
}

// Stops at either end of the list without wrapping round, because Select limits the index.
void TAppFrameState::WheelStep(int delta) { Select(delta > 0 ? m_selected + 1 : m_selected - 1); }

void TAppFrameState::ShowProgressBar(bool visible) { m_progressShown = visible; }

void TAppFrameState::ShowValidationResult(int wrongCount, int missingCount) {
  // This call must come first: it sets both counts to -1, which would wipe out the numbers stored
  // below.
  ShowValidationResult(wrongCount == 0 && missingCount == 0);
  m_wrongCount = wrongCount;
  m_missingCount = missingCount;
}

// A verdict without numbers; the counts of -1 make StatusText choose the wording that names none.
void TAppFrameState::ShowValidationResult(bool valid) {
  m_wrongCount = m_missingCount = -1;
  m_progressShown = false;
  m_cancelNoticeShown = false;
  m_statusShown = true;
  m_statusValid = valid;
  m_enabled = true;
}

void TAppFrameState::Finish() {
  m_enabled = true;
  m_progressShown = false;
  m_cancelState = false;
}

// Takes over what an operation can change and rebuilds the list.
void TAppFrameState::RefreshVersions(const TFrameFacts& current) {
  const int previous = m_selected;
  m_facts.Installed = current.Installed;
  m_facts.InstalledVersion = current.InstalledVersion;
  m_facts.Versions = current.Versions;
  m_facts.UpdatedByAdministrator = current.UpdatedByAdministrator;
  FillVersionList();
  // The selection is kept by position, not by version: if the chosen version has just been
  // installed it leaves the list, and the same index then names its neighbour.
  if (previous >= 0 && previous < static_cast<int>(m_list.size())) m_selected = previous;
  m_installedAppVersion = current.InstalledVersion;
}

void TAppFrameState::UpdateUI(TUpdateType updateType, const TFrameFacts& current) {
  switch (updateType) {
    case utUpdateComplete:
    case utInstallComplete:
      Finish();
      RefreshVersions(current);
      return;
    case utValidateComplete:
      RefreshVersions(current);
      Finish();
      return;
    case utRepairComplete:
      return;
    case utCancelledUpdate:
    case utCancelledInstall:
    case utBeforeInstall:
      Finish();
      return;
    case utCancelledByUser:
      Finish();
      RefreshVersions(current);
      // Set after Finish, and kept until the next operation, a validation result or Initialize
      // clears it.
      m_cancelNoticeShown = true;
      return;
  }
  // Every case above returns, so only a value outside the enum gets here.
  throw std::runtime_error(FormatText("Unexpected update type: %d", static_cast<int>(updateType)));
}

std::string TAppFrameState::UpToDateText() const {
  // Tested first, because without known versions there is nothing to be up to date with.
  if (m_facts.NoVersionsKnown) return TranslateText("No versions of it are known yet.");
  if (UpToDate() || !m_facts.UpdatedByAdministrator)
    return TranslateText("Your version is up to date.");
  return TranslateText("Your administrator installs the updates of this program.");
}

bool TAppFrameState::UpToDate() const {
  return SameTextAscii(m_installedAppVersion, m_latestAppVersion);
}

// The answers are computed from the state on each call, so the frame has to ask again after every
// change.
bool TAppFrameState::Visible(TFrameControl control) const {
  const bool installed = m_facts.Installed;
  const bool listed = !m_list.empty();
  switch (control) {
    case TFrameControl::btnValidate:
      return installed && !m_facts.NoVersionsKnown;
    case TFrameControl::btnViewInstalledVersionChange:
      return installed && !m_statusShown && !m_facts.NoVersionsKnown;
    case TFrameControl::imgInstallationStatus:
    case TFrameControl::lbInstallationStatus:
    case TFrameControl::btnViewResult:
      return installed && m_statusShown;
    case TFrameControl::btnRepair:
      return installed && m_statusShown && !m_statusValid;
    case TFrameControl::btnUpdate:
    case TFrameControl::btnViewLatestVersionChange:
      // The exact opposite of the condition for lbUpToDate below, so either the update buttons or
      // that label is shown, never both.
      return !UpToDate() && !m_facts.UpdatedByAdministrator;
    case TFrameControl::lbUpToDate:
      return UpToDate() || m_facts.UpdatedByAdministrator;
    case TFrameControl::KvllbAllVersions:
      return listed;
    case TFrameControl::cbAllVersions:
    case TFrameControl::btnInstallVersion:
    case TFrameControl::btnViewVersionChange:
      return listed && m_rowOpen;
    case TFrameControl::lbSetupName:
      // The label doubles as the place for the cancel notice, which appears after the progress bar
      // has gone.
      return m_progressShown || m_cancelNoticeShown;
    case TFrameControl::ProgressBar:
    case TFrameControl::btnCancel:
      return m_progressShown;
  }
  return false;
}

bool TAppFrameState::Enabled(TFrameControl control) const {
  switch (control) {
    case TFrameControl::btnValidate:
    case TFrameControl::btnViewInstalledVersionChange:
      return m_enabled && m_facts.Installed;
    case TFrameControl::cbAllVersions:
    case TFrameControl::btnInstallVersion:
    case TFrameControl::btnViewVersionChange:
      return m_enabled && m_rowOpen;
    // These must work while an operation has everything else disabled, above all the cancel
    // button.
    case TFrameControl::lbSetupName:
    case TFrameControl::ProgressBar:
    case TFrameControl::btnCancel:
      return true;
    default:
      return m_enabled;
  }
}

std::string TAppFrameState::DisplayName() const {
  std::string name = m_facts.AppName;
  // The search runs on a lowered copy and the replacement on the name itself. Both texts keep
  // their length, so a position found in one fits the other, and the search can go on 6 characters
  // further.
  const std::string folded = LowerAscii(name);
  for (auto at = folded.find("korvel"); at != std::string::npos;
       at = folded.find("korvel", at + 6)) {
    name.replace(at, 6, "KORVEL");
  }
  return name;
}

// Versions are matched by comparison, not by spelling. The first match wins; the pointer leads
// into the facts and is no longer valid once RefreshVersions replaces them.
const TFrameVersion* TAppFrameState::VersionByValue(const std::string& value) const {
  for (const TFrameVersion& version : m_facts.Versions) {
    if (CompareVersions(version.Value, value) == vcEqual) return &version;
  }
  return nullptr;
}

std::string TAppFrameState::InstalledVersionText() const {
  if (!m_facts.Installed) return TranslateText("This product is not installed.");
  const TFrameVersion* version = VersionByValue(m_installedAppVersion);
  // An installed version that the facts do not list is shown by its number, as it has no name.
  return version != nullptr ? version->Name : m_facts.InstalledVersion;
}

std::string TAppFrameState::LatestVersionText() const {
  const TFrameVersion* version = VersionByValue(m_latestAppVersion);
  return version != nullptr ? version->Name : std::string();
}

std::string TAppFrameState::UpdateCaption() const {
  return TranslateText(m_facts.Installed ? "Update" : "Install");
}

std::string TAppFrameState::AllVersionsCaption() const {
  return (m_rowOpen ? "- " : "+ ") + TranslateText("Available versions");
}

std::string TAppFrameState::StatusText() const {
  if (m_statusValid) return MessageTexts().InstallationCorrect;
  // Negative counts mean that the verdict came without numbers.
  if (m_wrongCount < 0) return MessageTexts().InstallationNotCorrect;
  return FormatText(MessageTexts().InstallationNotCorrectCounts.c_str(), m_wrongCount,
                    m_missingCount);
}

std::string TAppFrameState::NoticeText() const {
  return m_cancelNoticeShown && !m_progressShown ? TranslateText("Cancelled — nothing was changed.")
                                                 : std::string();
}

std::string TAppFrameState::SelectedVersion() const {
  // An empty string stands for no selection, which InstallSelected relies on.
  return m_selected < 0 ? std::string() : m_list[static_cast<std::size_t>(m_selected)].Value;
}

// Tells whether target can only be reached by a full install. With InstallVersionFrom at 2.0, an
// installed 2.0 or older needs one, while 2.1 can be updated. A target that is not listed, or that
// sets no such limit, never asks for one.
bool TAppFrameState::NeedsFullInstall(const std::string& installed,
                                      const std::string& target) const {
  const TFrameVersion* version = VersionByValue(target);
  return version != nullptr && !version->InstallVersionFrom.empty() &&
         CompareVersions(installed, version->InstallVersionFrom) != vcFirstIsNewer;
}

}  // namespace korvel
