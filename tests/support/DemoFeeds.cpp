/*
 * Copies the demo feeds from the test data into a client folder, creating the folder and replacing
 * files of the same name.
 */
#include "support/DemoFeeds.h"

#include <filesystem>

#include "support/TestEnvironment.h"

namespace korvel::test {

void InstallDemoFeeds(const std::string& folder, bool withMarks) {
  namespace fs = std::filesystem;
  const auto options = fs::copy_options::overwrite_existing;
  fs::create_directories(folder);
  fs::copy_file(TestDataPath("news/demo_news.xml"), fs::path(folder) / "KorvelNews.xml", options);
  fs::copy_file(TestDataPath("news/demo_kb.xml"), fs::path(folder) / "KnowledgeBase.xml", options);
  // Without marks nothing is deleted, so a state file already there remains.
  if (withMarks) {
    fs::copy_file(TestDataPath("news/demo_old_news.xml"), fs::path(folder) / "KorvelOldNews.xml", options);
  }
}

}  // namespace korvel::test
