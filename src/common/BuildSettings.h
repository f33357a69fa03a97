// Build settings: addresses fixed when the program is built, each overridable at run time by
// an environment variable of the same name (how tests and the demo point at a local server).
#pragma once

#include <string>

namespace korvel {

// Base address of the default update server ("KORVEL_DEFAULT_SERVER_URL").
std::string DefaultServerUrl();
// The maker's web site, from which the feeds and news pages come ("KORVEL_SITE_URL").
std::string SiteUrl();
// The address probed when the platform cannot tell the connection state ("KORVEL_PROBE_URL").
std::string ProbeAddress();
// The network folder of the internal beta channel ("KORVEL_BETA_SHARE").
std::string BetaSharePath();
// Address of the logo shown on news pages ("KORVEL_LOGO_URL").
std::string LogoUrl();
// The command that runs a program with administrator rights ("KORVEL_ELEVATE_COMMAND"), found
// on PATH when it is a bare name.
std::string ElevateCommand();
// The public keys whose signatures make a repository trusted ("KORVEL_TRUSTED_KEYS"): base64
// keys separated by commas and/or blanks; empty when repositories are read unsigned.
std::string TrustedKeys();

}  // namespace korvel
