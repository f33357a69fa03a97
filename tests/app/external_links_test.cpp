/*
 * Checks against a table of addresses that only http, https and mailto links are allowed, whatever
 * the capitals of the scheme.
 */
#include "app/ExternalLinks.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

TEST(IsExternalLinkAllowed, OnlyWebAddressesAndMailLinks) {
  const std::pair<std::string, bool> cases[] = {
      {"http://127.0.0.1/release-notes/", true},
      {"HTTPS://www.korvel.example/", true},
      {"mailto:support@korvel.example", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://host/file", false},
      {"/usr/bin/xterm", false},
      {"http:/single-slash", false},
      {"http://", false},
      {"mailto:", false},
      {"", false},
      {"about:blank", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(IsExternalLinkAllowed(url), allowed) << url;
}

}  // namespace
}  // namespace korvel
