/*
 * Runs the welcome dialog on a first run and lets TConfigurationLogic turn a refused firewall
 * notice into the outcome.
 */
#include "ui/dialogs/FirstRunDialogs.h"

#include "config/AppContext.h"
#include "ui/dialogs/TfrmWelcome.h"

namespace korvel {

TFirstRunOutcome ShowFirstRunDialogs() {
  if (!AppContext::Configuration().FirstRun) return TFirstRunOutcome::GoOn;
  TfrmWelcome welcome;
  welcome.exec();
  return TConfigurationLogic::FirstRunOutcome(welcome.FirewallNoticeRefused());
}

}  // namespace korvel
