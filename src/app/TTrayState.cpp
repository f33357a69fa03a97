#include "app/TTrayState.h"

#include "common/FormatText.h"
#include "common/MessageTexts.h"

namespace korvel {

std::string TTrayState::GetNewItemsText(bool newNews, bool newUpdates) {
  const TMessageTexts& texts = MessageTexts();
  if (newNews && newUpdates) return texts.NewsAndUpdatesAvailable;
  if (newNews) return texts.MoreNewsAvailable;
  if (newUpdates) return texts.NewUpdatesAvailable;
  return texts.NewItemsAvailable;
}

TTrayDecision TTrayState::UpdateTrayState(bool windowVisible, bool newNews, bool newUpdates, bool unreadNews) {
  const std::string& title = MessageTexts().ApplicationTitle;
  TTrayDecision decision;
  decision.Hint = title;
  if (windowVisible) return decision;
  decision.ShowIcon = true;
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

bool TTrayState::ShowAttempt(bool shown) {
  m_failedAttempts = shown ? 0 : m_failedAttempts + 1;
  return !shown;
}

}  // namespace korvel
