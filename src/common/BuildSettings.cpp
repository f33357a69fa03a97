/*
 * Looks up each setting in the environment and falls back to the value built in. Nothing is
 * cached, so a changed variable shows at the next call.
 */
#include "common/BuildSettings.h"

#include <cstdlib>

#include "BuildSettingsDefaults.h"

namespace korvel {

namespace {

// An empty variable counts as unset, so `KORVEL_SITE_URL= program` cannot blank a setting.
std::string Setting(const char* name, const char* fallback) {
  // The text is copied before returning, since a later change to the environment may invalidate
  // the pointer getenv gives.
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? std::string(value) : std::string(fallback);
}

}  // namespace

// Each function pairs a variable with its own fallback macro; the variable's name is what users
// set, so renaming it breaks existing overrides.
std::string DefaultServerUrl() { return Setting("KORVEL_DEFAULT_SERVER_URL", KORVEL_DEFAULT_SERVER_URL_DEFAULT); }
std::string SiteUrl() { return Setting("KORVEL_SITE_URL", KORVEL_SITE_URL_DEFAULT); }
std::string ProbeAddress() { return Setting("KORVEL_PROBE_URL", KORVEL_PROBE_URL_DEFAULT); }
std::string BetaSharePath() { return Setting("KORVEL_BETA_SHARE", KORVEL_BETA_SHARE_DEFAULT); }
std::string LogoUrl() { return Setting("KORVEL_LOGO_URL", KORVEL_LOGO_URL_DEFAULT); }
std::string ElevateCommand() { return Setting("KORVEL_ELEVATE_COMMAND", KORVEL_ELEVATE_COMMAND_DEFAULT); }
std::string TrustedKeys() { return Setting("KORVEL_TRUSTED_KEYS", KORVEL_TRUSTED_KEYS_DEFAULT); }

}  // namespace korvel
