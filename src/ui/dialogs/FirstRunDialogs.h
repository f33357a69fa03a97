// The first run's dialogs at an interactive start.
#pragma once

#include "app/TConfigurationLogic.h"

namespace korvel {

// Shows the welcome dialog (and through it the configuration dialog and the firewall notice)
// when the configuration's first-run flag is set; GoOn when it is not.
TFirstRunOutcome ShowFirstRunDialogs();

}  // namespace korvel
