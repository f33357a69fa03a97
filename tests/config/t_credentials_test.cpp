/*
 * Checks that copying credentials carries the fields over and that comparison notices a difference
 * in any one of them.
 */
#include "config/TCredentials.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(TCredentials, CopyFromCopiesAllFieldsAndIsSameAsIsCaseSensitive) {
  TCredentials source{"https://updates.example/", "user", "secret", "Connect-Release"};
  TCredentials copy;
  copy.CopyFrom(source);
  EXPECT_TRUE(copy.IsSameAs(source));
  EXPECT_EQ(copy.Password, "secret");

  // Each copy differs from the source in one field, and there only in letter case.
  TCredentials differing[4] = {source, source, source, source};
  differing[0].ServerAddress = "https://UPDATES.example/";
  differing[1].UserName = "User";
  differing[2].Password = "Secret";
  differing[3].ServerName = "connect-release";
  for (const TCredentials& other : differing) EXPECT_FALSE(other.IsSameAs(source));
}

}  // namespace
}  // namespace korvel
