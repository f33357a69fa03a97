// What the notification icon shows, decided without the toolkit: its image and hint after each
// refresh or show and hide, and when the retries of an absent notification area give way to
// desktop notifications.
#pragma once

#include <ctime>
#include <string>

namespace korvel {

// The icon's three pictures, by their index in the design.
enum TTrayImage { tiDefault = 0, tiNewItemsAvailable = 1, tiUnreadNews = 2 };

// The outcome of UpdateTrayState.
struct TTrayDecision {
  TTrayImage Image = tiDefault;
  std::string Hint;
  // ShowTrayIcon is due (the window is hidden, so the icon is the client's only presence).
  bool ShowIcon = false;
};

// What the client is doing or last did, for the status line of the icon's menu.
struct TTrayStatus {
  // The catalogues and feeds are being fetched.
  bool Checking = false;
  // The application whose install, update or validation runs; empty when none does.
  std::string Operation;
  // That operation's progress in percent, or -1 while it has reported none.
  int Percent = -1;
  // When the catalogue was last fetched without failure; 0 when never.
  std::time_t LastGoodCheck = 0;
  // The last check failed (the server could not be reached or answered wrongly).
  bool LastCheckFailed = false;
};

class TTrayState {
 public:
  // After this many failed attempts to show the icon (2 s apart), new items are announced by
  // desktop notifications instead: a desktop that has no notification area after half a
  // minute has none at all.
  static constexpr int kAttemptsBeforeFallback = 15;

  // The status text for the server manager's two flags ("There are news and updates available."
  // and the like), translated.
  static std::string GetNewItemsText(bool newNews, bool newUpdates);
  // Image, hint and whether to show the icon, from the window's visibility, the two flags and
  // whether the News list has an unread row.
  static TTrayDecision UpdateTrayState(bool windowVisible, bool newNews, bool newUpdates,
                                       bool unreadNews);

  // The status line of the icon's menu: the running work with its percentage, else when the last
  // check was and how it went. Translated.
  static std::string StatusLine(const TTrayStatus& status);

  // One attempt to show the icon: true when it became visible. Returns whether the retry timer
  // must run (again).
  bool ShowAttempt(bool shown);
  // True once enough attempts have failed that new items go out as desktop notifications; an
  // icon that appears later ends that.
  bool UseNotificationFallback() const { return m_failedAttempts >= kAttemptsBeforeFallback; }

 private:
  int m_failedAttempts = 0;
};

}  // namespace korvel
