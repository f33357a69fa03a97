// A release channel whose catalogue lists applications by name only: enough for the choice of
// servers in the configuration dialog.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/TKorvelApplication.h"
#include "servers/TKorvelServer.h"

namespace korvel::test {

inline std::unique_ptr<TKorvelServer> ServerOffering(const std::string& channel,
                                                     const std::vector<std::string>& applications) {
  auto server = std::make_unique<TKorvelServer>();
  server->Credentials.ServerName = channel;
  server->Credentials.ServerAddress = "http://" + channel + ".example/updater/";
  for (const std::string& name : applications) {
    auto application = std::make_unique<TKorvelApplication>();
    application->Name = name;
    server->Applications.AddItem(std::move(application));
  }
  return server;
}

}  // namespace korvel::test
