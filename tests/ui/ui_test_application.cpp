// Creates the ui tests' QApplication before any fixture is constructed: ctest runs each test
// alone, and a fixture's widgets may be members that exist before SetUp.
#include <gtest/gtest.h>

#include "ui_test_support.h"

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { korvel::test::TestApplication(); }
  void TearDown() override { korvel::test::DestroyTestApplication(); }
};

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
