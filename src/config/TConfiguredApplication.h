// One application's server choice as the configuration keeps it.
#pragma once

#include <string>

#include "config/TCredentials.h"

namespace korvel {

class TConfiguredApplication {
 public:
  std::string Name;                     // exact key of the configuration's dictionary
  TCredentials Credentials;             // only ServerName is stored in the file
  TCredentials SilentUpdateCredentials; // a copy of Credentials after loading
};

}  // namespace korvel
