// The read-state file (KorvelOldNews.xml) in the user data folder, applied to the items of the
// test feeds so that marks really match.
#include "FuzzWorkspace.h"
#include "news/TKorvelNews.h"

namespace {

// The loader deletes a feed it cannot read, so it only ever sees copies of the test feeds.
std::string FeedCopy(const korvel::fuzz::FuzzWorkspace& workspace, const std::string& name) {
  const std::filesystem::path copy = workspace.Root() / name;
  std::filesystem::copy_file(korvel::test::TestDataPath("servers/" + name), copy,
                             std::filesystem::copy_options::overwrite_existing);
  return copy.string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const fuzz::FuzzWorkspace& workspace = fuzz::FuzzWorkspace::Get();
  const std::string path = TKorvelNews::OldNewsFilePath();
  if (path.empty()) return 0;
  TKorvelNews news;
  news.LoadFeedFile(FeedCopy(workspace, "kb_feed.xml"), icKnowledgeBase);
  news.LoadFeedFile(FeedCopy(workspace, "news_feed.xml"), icNews);
  // An unreadable state file is deleted by the first reading; write it again for the second.
  workspace.WriteInput(path, data, size);
  news.ReadCategoryState(icNews);
  workspace.WriteInput(path, data, size);
  news.ReadCategoryState(icKnowledgeBase);
  return 0;
}
