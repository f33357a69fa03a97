// The rules of an application frame without the toolkit: which controls are shown and usable in
// each state, their captions, the version list, and which event each button raises. The frame
// widget only reflects this state and raises what it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/TAppFrame.h"
#include "platform/FileVersion.h"

namespace korvel {

class TKorvelApplication;

// The controls the rules decide about, by their design names.
enum class TFrameControl : std::uint8_t {
  btnValidate,
  btnViewInstalledVersionChange,
  imgInstallationStatus,
  lbInstallationStatus,
  btnViewResult,
  btnRepair,
  btnUpdate,
  btnViewLatestVersionChange,
  lbUpToDate,
  KvllbAllVersions,
  cbAllVersions,
  btnInstallVersion,
  btnViewVersionChange,
  lbSetupName,
  ProgressBar,
  btnCancel,
};
inline constexpr int kFrameControlCount = 16;

// The design name of a control ("btnValidate"); also the widget's object name.
const char* FrameControlName(TFrameControl control);

// One catalogue version as the frame needs it.
struct TFrameVersion {
  std::string Value;
  std::string Name;
  std::string InstallVersionFrom;
  bool Available = true;
};

// What the frame knows of its application, read when it is made and after each operation.
struct TFrameFacts {
  std::string AppName;
  bool Installed = false;
  std::string InstalledVersion = kNoVersion;
  std::string LatestVersion = kNoVersion;
  std::vector<TFrameVersion> Versions;  // catalogue order
  // Listed from the client's record of the installation while no catalogue of its server is at
  // hand: nothing can be fetched for it, not even the list a validation needs.
  bool NoVersionsKnown = false;
  // The client itself, installed where its user cannot write (a package install): the package
  // manager updates it, so its frame offers no Update.
  bool UpdatedByAdministrator = false;
};

// The facts of a catalogue application as they are now.
TFrameFacts FrameFactsOf(const TKorvelApplication& application);

// The event a button raises, with the versions it carries (the application name, the frame's
// own, goes with it).
enum class TFrameEvent : std::uint8_t {
  None,
  Validate,           // with InstalledVersion
  Update,             // with InstalledVersion and Version
  Install,            // with Version
  ViewVersionChange,  // with InstalledVersion and Version
  ViewValidationResult,
  Cancel,
};

struct TFrameRequest {
  TFrameEvent Event = TFrameEvent::None;
  std::string InstalledVersion;
  std::string Version;
};

class TAppFrameState {
 public:
  // Fills the version list from the facts; the latest version is kept from now on.
  explicit TAppFrameState(TFrameFacts facts);

  // The state the frame starts in: idle, nothing open, no status, no progress.
  void Initialize();

  // Buttons that start an operation: they set AppRunMode, close the status and (except Install
  // from the list) the version row, disable the controls and clear CancelState.
  TFrameRequest Validate();
  TFrameRequest Update();
  // Event None (and nothing changed) when no version is selected.
  TFrameRequest InstallSelected();
  TFrameRequest Repair();
  // Cancel sets CancelState.
  TFrameRequest Cancel();
  // Buttons that only ask to see something.
  TFrameRequest ViewLatestChanges() const;
  TFrameRequest ViewInstalledChanges() const;
  TFrameRequest ViewSelectedChanges() const;
  TFrameRequest ViewResult() const;

  // The "Available versions" link: selects the first entry and opens or closes the row.
  void ToggleAllVersions();
  // Selects entry index of the version list (clamped; -1 only when the list is empty).
  void Select(int index);
  // The mouse wheel over the frame while the list has the focus: one entry down for a positive
  // delta, up otherwise, staying within the list.
  void WheelStep(int delta);

  void ShowProgressBar(bool visible);
  void ShowValidationResult(bool valid);
  // The same with the counts the status line names.
  void ShowValidationResult(int wrongCount, int missingCount);
  // What the application operations report. current is the application as it is now (read
  // again because an operation may have installed or changed it). Throws
  // std::runtime_error("Unexpected update type: %d") outside the values of TUpdateType.
  // utCancelledByUser leaves a calm notice in the progress row's place until the next
  // operation or result.
  void UpdateUI(TUpdateType updateType, const TFrameFacts& current);

  bool Visible(TFrameControl control) const;
  bool Enabled(TFrameControl control) const;

  // The application name with every "Korvel" (any case) written "KORVEL".
  std::string DisplayName() const;
  std::string InstalledVersionText() const;
  std::string LatestVersionText() const;
  // "Update", or "Install" when the application is not installed (translated).
  std::string UpdateCaption() const;
  // The text in place of Update: up to date, or updated by the administrator.
  std::string UpToDateText() const;
  // "+ Available versions" closed, "- Available versions" open.
  std::string AllVersionsCaption() const;
  // The status line after a validation and whether it reports a correct installation.
  std::string StatusText() const;
  bool StatusValid() const { return m_statusValid; }
  // The notice in place of the progress row after a cancel; empty when none is shown.
  std::string NoticeText() const;

  // The versions offered in the list, in the order shown, and the selected entry (-1: none).
  const std::vector<TFrameVersion>& VersionList() const { return m_list; }
  int SelectedIndex() const { return m_selected; }
  // The selected entry's value; empty when nothing is selected.
  std::string SelectedVersion() const;

  const std::string& AppName() const { return m_facts.AppName; }
  bool IsAppInstalled() const { return m_facts.Installed; }
  bool AllVersionsShown() const { return m_rowOpen; }
  bool ProgressShown() const { return m_progressShown; }
  bool ControlsEnabled() const { return m_enabled; }

  TFrameRunMode AppRunMode() const { return m_runMode; }
  void SetAppRunMode(TFrameRunMode mode) { m_runMode = mode; }
  bool CancelState() const { return m_cancelState; }
  void SetCancelState(bool cancelled) { m_cancelState = cancelled; }
  const std::string& InstalledAppVersion() const { return m_installedAppVersion; }
  void SetInstalledAppVersion(const std::string& version) { m_installedAppVersion = version; }

  // Whether target cannot be reached by an update from installed: the catalogue's entry of
  // target names an InstallVersionFrom that installed is not newer than.
  bool NeedsFullInstall(const std::string& installed, const std::string& target) const;

 private:
  void FillVersionList();
  void StartOperation(bool closeVersionRow);
  void Finish();
  void RefreshVersions(const TFrameFacts& current);
  bool UpToDate() const;
  const TFrameVersion* VersionByValue(const std::string& value) const;

  TFrameFacts m_facts;
  const std::string m_latestAppVersion;
  std::string m_installedAppVersion;
  std::vector<TFrameVersion> m_list;
  int m_selected = -1;
  TFrameRunMode m_runMode = aFrameUpdate;
  bool m_cancelState = false;
  bool m_enabled = true;
  bool m_rowOpen = false;
  bool m_statusShown = false;
  bool m_statusValid = false;
  int m_wrongCount = -1;  // of the last validation; -1 when not known
  int m_missingCount = -1;
  bool m_progressShown = false;
  bool m_cancelNoticeShown = false;
};

}  // namespace korvel
