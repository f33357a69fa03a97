// How the transfer layer asks a person for proxy credentials; the user interface installs the
// dialog, windowless runs have none (which counts as a dismissed dialog).
#pragma once

#include <memory>
#include <string>

namespace korvel {

class TProxyCredentialsPrompt {
 public:
  virtual ~TProxyCredentialsPrompt() = default;
  // Shows the credentials dialog modally and returns what was entered (either may be empty when
  // the dialog was dismissed). Called on whichever thread runs proxy discovery, a download
  // worker included: an implementation must bring the dialog to the interface thread itself
  // and block until it closes.
  virtual void Ask(std::string& userName, std::string& password) = 0;
};

// Installs the process-wide prompt (nullptr removes it). Thread-safe.
void InstallProxyCredentialsPrompt(std::shared_ptr<TProxyCredentialsPrompt> prompt);
// The installed prompt, or nullptr.
std::shared_ptr<TProxyCredentialsPrompt> ProxyCredentialsPrompt();

}  // namespace korvel
