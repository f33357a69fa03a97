/*
 * Routes message boxes through one replaceable presenter. The error, warning, information and
 * question helpers only choose a style; ShowAMessage fetches the presenter, asks it for an owner
 * window and shows the box. Its own logging uses llInfo, which opens no box, so an alert shown
 * from Log does not lead back here.
 */
#include "common/MessageDialogs.h"

#include <mutex>

#include "common/KvlLogging.h"
#include "common/THeadlessPresenter.h"

namespace korvel {

namespace {

// Guards g_presenter and is held only while the pointer is copied or replaced, never while a box
// is open.
std::mutex g_presenterMutex;
std::shared_ptr<TMessagePresenter> g_presenter;

std::shared_ptr<TMessagePresenter> HeadlessPresenter() {
  static const std::shared_ptr<TMessagePresenter> headless = std::make_shared<THeadlessPresenter>();
  return headless;
}

}  // namespace

void* TMessagePresenter::FindOwner() {
  LogInfo("--- GetTopAppWindowHandle");
  LogInfo("  Application has no MainForm");
  return nullptr;
}

void InstallMessagePresenter(std::shared_ptr<TMessagePresenter> presenter) {
  std::lock_guard<std::mutex> lock(g_presenterMutex);
  // An earlier presenter may be destroyed here under the lock, so its destructor must not call
  // back into these functions.
  g_presenter = std::move(presenter);
}

std::shared_ptr<TMessagePresenter> CurrentMessagePresenter() {
  {
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    // The returned copy keeps the presenter alive even if another replaces it.
    if (g_presenter) return g_presenter;
  }
  return HeadlessPresenter();
}

void* GetTopAppWindowHandle() { return CurrentMessagePresenter()->FindOwner(); }

int ShowAMessage(const std::string& text, const std::string& caption, unsigned style) {
  LogInfoFmt("--- ShowAMessage: msg=\"%s\" title=\"%s\"", text, caption);
  // One presenter for the search and the box, even if another is installed meanwhile.
  std::shared_ptr<TMessagePresenter> presenter = CurrentMessagePresenter();
  void* owner = presenter->FindOwner();
  LogInfo("  Now I'm going to show the window...");
  const int result = presenter->Show(owner, text, caption, style | MB_SETFOREGROUND);
  LogInfoFmt("  Shown. Result = %d", result);
  return result;
}

void ShowErrorMessage(const std::string& text, const std::string& caption) {
  ShowAMessage(text, caption, MB_OK | MB_ICONHAND);
}

void ShowWarningMessage(const std::string& text, const std::string& caption) {
  ShowAMessage(text, caption, MB_OK | MB_ICONEXCLAMATION);
}

void ShowInfoMessage(const std::string& text, const std::string& caption) {
  ShowAMessage(text, caption, MB_OK | MB_ICONASTERISK);
}

bool AskYesNo(const std::string& text, const std::string& caption) {
  // Any answer other than IDYES counts as no.
  return ShowAMessage(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AskOkCancel(const std::string& text, const std::string& caption) {
  return ShowAMessage(text, caption, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

}  // namespace korvel
