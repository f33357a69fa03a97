// The demo feeds: five news and three knowledge-base items with read and kept marks on some.
#pragma once

#include <string>

namespace korvel::test {

// Copies the demo news feed, knowledge-base feed and (withMarks) their state file into folder
// under the names the client reads: "KorvelNews.xml", "KnowledgeBase.xml", "KorvelOldNews.xml".
void InstallDemoFeeds(const std::string& folder, bool withMarks = true);

}  // namespace korvel::test
