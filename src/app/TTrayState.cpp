/*
 * Turns the window's state, the news and update flags and the progress of work into the icon's
 * image, hint and menu line. The functions that build texts work from their arguments and the
 * translated message texts alone. Only the count of failed attempts to show the icon lasts between
 * calls.
 */
#include "app/TTrayState.h"

#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/Translate.h"

namespace korvel {

std::string TTrayState::GetNewItemsText(bool newNews, bool newUpdates) {
  const TMessageTexts& texts = MessageTexts();
  if (newNews && newUpdates) return texts.NewsAndUpdatesAvailable;
  if (newNews) return texts.MoreNewsAvailable;
  if (newUpdates) return texts.NewUpdatesAvailable;
  // Reached from UpdateTrayState when neither flag is set but the News list has an unread row.
  return texts.NewItemsAvailable;
}

TTrayDecision TTrayState::UpdateTrayState(bool windowVisible, bool newNews, bool newUpdates,
                                          bool unreadNews) {
  const std::string& title = MessageTexts().ApplicationTitle;
  TTrayDecision decision;
  decision.Hint = title;
  if (windowVisible) return decision;
  decision.ShowIcon = true;
  // New items outrank unread news, so with both present the icon shows tiNewItemsAvailable.
  if (newNews || newUpdates) {
    decision.Image = tiNewItemsAvailable;
  } else if (unreadNews) {
    decision.Image = tiUnreadNews;
  } else {
    return decision;
  }
  decision.Hint = FormatText("%s: %s", title, GetNewItemsText(newNews, newUpdates));
  return decision;
}

std::string TTrayState::StatusLine(const TTrayStatus& status) {
  if (!status.Operation.empty()) {
    if (status.Percent < 0)
      return FormatText(TranslateText("%s: starting").c_str(), status.Operation);
    return FormatText(TranslateText("%s: %d%% done").c_str(), status.Operation, status.Percent);
  }
  if (status.Checking) return TranslateText("Checking for updates...");
  // Stays empty when no check has succeeded or the time cannot be converted; the texts below then
  // leave the date out.
  std::string when;
  if (status.LastGoodCheck != 0) {
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&status.LastGoodCheck, &local) != nullptr)
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    when = text;
  }
  if (status.LastCheckFailed) {
    if (when.empty()) return TranslateText("Last check failed");
    return FormatText(TranslateText("Last check failed; last successful check: %s").c_str(), when);
  }
  if (when.empty()) return TranslateText("Not checked yet");
  return FormatText(TranslateText("Last check: %s, successful").c_str(), when);
}

bool TTrayState::ShowAttempt(bool shown) {
  // One success resets the count. The retry goes on after kAttemptsBeforeFallback too, so a late
  // icon can still end the fallback.
  m_failedAttempts = shown ? 0 : m_failedAttempts + 1;
  return !shown;
}

}  // namespace korvel
