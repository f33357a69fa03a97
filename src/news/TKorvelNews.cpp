#include "news/TKorvelNews.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <string_view>

#include "common/FileUtils.h"
#include "common/KvlLogging.h"
#include "config/TextCompare.h"
#include "config/Folders.h"
#include "config/XmlValueReaders.h"
#include "config/XmlWellFormedness.h"
#include "news/FeedEntities.h"
#include "news/FeedText.h"
#include "platform/FileIo.h"

namespace korvel {

namespace {

const char* const kOldNewsFileName = "KorvelOldNews.xml";

// Where the intact part of a damaged feed text ends: before the tag in which the parser
// stopped, or in which the first markup lies that the parser lets pass although it is not
// well-formed. A text that merely stops is intact up to its end (the parser then reports its
// last byte); damage the parser and the checker cannot place (a second root) keeps it whole.
std::size_t IntactLength(const std::string& text) {
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  const auto stop = static_cast<std::size_t>(result.offset);
  const std::size_t parserDamage = !result && stop + 1 < text.size() ? stop : std::string::npos;
  const std::size_t damage = std::min(parserDamage, FindMalformedMarkup(text, document));
  if (damage == std::string::npos) return text.size();
  const std::size_t tag = text.rfind('<', damage);
  return tag == std::string::npos ? 0 : tag;
}

// Stands where the intact part of a damaged feed text stops; the element the parser puts it in
// is the innermost one the damage left open.
const char* const kIntactEnd = "korvel-intact-end";

// Parses the intact part of a damaged feed text into document and returns the channel's child
// that the damage cut short, or null when every child of the channel was completed before it.
const void* LoadIntactPart(const std::string& text, pugi::xml_document& document) {
  std::string intact = text.substr(0, IntactLength(text));
  // A tag or comment cut in two ("</rs") would swallow the marker.
  const std::size_t lastMarkup = intact.rfind('<');
  if (lastMarkup != std::string::npos && intact.find('>', lastMarkup) == std::string::npos) {
    intact.resize(lastMarkup);
  }
  intact += std::string("<") + kIntactEnd + "/>";
  document.load_buffer(intact.data(), intact.size(),
                       pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  const pugi::xml_node channel = document.document_element().child("channel");
  if (!channel) return nullptr;
  // Being the last thing parsed, the marker ends the path of last children.
  pugi::xml_node marker = document;
  while (marker.last_child()) marker = marker.last_child();
  if (marker.type() != pugi::node_element || std::string_view(marker.name()) != kIntactEnd) {
    // Swallowed by markup that the damage left open: the last child may not be complete.
    const pugi::xml_node last = channel.last_child();
    return last.type() == pugi::node_element ? last.internal_object() : nullptr;
  }
  for (pugi::xml_node node = marker; node.parent(); node = node.parent()) {
    if (node.parent() == channel) return node == marker ? nullptr : node.internal_object();
  }
  return nullptr;
}

bool HasChildElement(const pugi::xml_node& node) {
  return node.find_child(
      [](const pugi::xml_node& child) { return child.type() == pugi::node_element; });
}

bool IsBlankText(const std::string& text) { return TrimText(text).empty(); }

}  // namespace

TKorvelNews::TKorvelNews() = default;

TKorvelNews::~TKorvelNews() = default;

TNewsItem& TKorvelNews::Items(int index) {
  if (index < 0 || index >= Count()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *FNewsItems[static_cast<size_t>(index)];
}

const TNewsItem& TKorvelNews::Items(int index) const {
  return const_cast<TKorvelNews*>(this)->Items(index);
}

bool TKorvelNews::LoadNewsData(const std::string& newsFile, const std::string& knowledgeBaseFile) {
  const int previousCount = Count();
  FNewsItems.clear();
  LoadFeedFile(knowledgeBaseFile, icKnowledgeBase);
  FNewsLoaded = LoadFeedFile(newsFile, icNews);
  FNewItemsAvailable = Count() > previousCount;
  if (FNewsLoaded) ReadOldNews();
  return FNewsLoaded;
}

bool TKorvelNews::LoadFeedFile(const std::string& path, TCategory category) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;

  std::string bytes;
  // A file past the data file cap reads as empty: damaged, so it goes and the backup is used.
  ReadDataFile(path, bytes);
  TFeedText decoded = DecodeFeedText(bytes);
  // The parser would keep references to the feed's own entities as literal text.
  std::string refusal;
  if (!ExpandInternalEntities(decoded.Utf8, refusal)) {
    LogInfo("Unreadable feed file deleted, " + refusal + ": " + path);
    DeleteFileGuarded(path);
    return false;
  }
  pugi::xml_document document;
  const bool wellFormed = decoded.Complete && LoadXmlText(decoded.Utf8, document);
  // Keep what arrived intact before the damage (a feed cut off by a dropped connection still
  // lists its first items); the file itself goes, so the backup copy is used next.
  const void* unfinished = wellFormed ? nullptr : LoadIntactPart(decoded.Utf8, document);

  bool readable = wellFormed;
  try {
    const pugi::xml_node root = document.document_element();
    // White space, comments and text beside no element make an empty feed, not a damaged one.
    if (wellFormed && !HasChildElement(root)) return true;
    const pugi::xml_node channel = root.child("channel");
    if (!channel) readable = false;
    for (pugi::xml_node node = channel.first_child(); node; node = node.next_sibling()) {
      if (node.type() != pugi::node_element || !SameTextTrimmed(node.name(), "item")) continue;
      if (node.internal_object() == unfinished) break;
      auto item = std::make_unique<TNewsItem>();
      item->Title = ReadElementText(node, "title", "");
      item->Link = ReadElementText(node, "link", "");
      const pugi::xml_node guid = node.child("guid");
      item->ID = guid ? ReadNodeText(guid, "") : ParseNewsGUID(item->Link);
      item->PublishDate = ReadElementText(node, "pubDate", "");
      item->SetDescription(ReadElementText(node, "description", ""));
      item->Content = ReadElementText(node, "content:encoded", "");
      item->Category = category;
      if (IsBlankText(item->Title)) continue;
      FNewsItems.push_back(std::move(item));
    }
  } catch (const std::exception&) {
    readable = false;
  }
  if (!readable) {
    LogInfo("Unreadable feed file deleted: " + path);
    DeleteFileGuarded(path);
  }
  return readable;
}

int TKorvelNews::IndexOf(const std::string& id, TCategory category) const {
  for (int index = 0; index < Count(); ++index) {
    const TNewsItem& item = *FNewsItems[static_cast<size_t>(index)];
    if (item.Category == category && SameTextTrimmed(item.ID, id)) return index;
  }
  return -1;
}

int TKorvelNews::GetIndexByNewsLink(const std::string& link) const {
  const std::string wanted = FoldCase(link);
  for (int index = Count() - 1; index >= 0; --index) {
    if (FoldCase(FNewsItems[static_cast<size_t>(index)]->Link) == wanted) return index;
  }
  return -1;
}

void TKorvelNews::WriteOldNews(const std::string& path) const {
  try {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child("OldNews");
    WriteCategoryState(root.append_child(FNewsRootName.c_str()), icNews);
    WriteCategoryState(root.append_child(FKnowledgeBaseRootName.c_str()), icKnowledgeBase);
    std::ostringstream text;
    document.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
    // Through a temporary file renamed over the old one: a crash never leaves half a state file.
    WriteFileAtomically(path, text.str(), 0600);
  } catch (const std::exception&) {
    // The marks are a convenience; losing one save must not disturb the news tab.
  }
}

void TKorvelNews::WriteCategoryState(pugi::xml_node categoryElement, TCategory category) const {
  pugi::xml_node remembered = categoryElement.append_child("RememberNews");
  for (const auto& item : FNewsItems) {
    if (item->Category == category && item->Remember) {
      remembered.append_child("ID").text().set(item->ID.c_str());
    }
  }
  pugi::xml_node shown = categoryElement.append_child("ShownNews");
  for (const auto& item : FNewsItems) {
    if (item->Category == category && item->AlreadyShown) {
      shown.append_child("ID").text().set(item->ID.c_str());
    }
  }
}

void TKorvelNews::ReadOldNews() {
  ReadCategoryState(icNews);
  ReadCategoryState(icKnowledgeBase);
}

bool TKorvelNews::ReadCategoryState(TCategory category) {
  const std::string path = OldNewsFilePath();
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return true;
  try {
    pugi::xml_document document;
    if (LoadXmlDocument(path, document)) {
      ApplyCategoryState(document, category);
      return true;
    }
  } catch (const std::exception&) {
  }
  LogInfo("Unreadable news state file deleted: " + path);
  DeleteFileGuarded(path);
  return false;
}

void TKorvelNews::ApplyCategoryState(const pugi::xml_document& document, TCategory category) {
  const std::string& rootName = RootName(category);
  for (pugi::xml_node part : document.document_element().children()) {
    if (part.type() != pugi::node_element || !SameTextTrimmed(part.name(), rootName)) continue;
    const pugi::xml_node remembered = part.child("RememberNews");
    if (!remembered) continue;
    for (pugi::xml_node entry : remembered.children()) {
      if (entry.type() != pugi::node_element) continue;
      const std::string id = ReadNodeText(entry, "");
      for (const auto& item : FNewsItems) {
        if (item->Category == category && SameTextTrimmed(item->ID, id)) {
          item->Remember = true;
          break;
        }
      }
    }
    const pugi::xml_node shown = part.child("ShownNews");
    if (!shown) continue;
    // Unlike remember marks, read marks need the ID exactly as written.
    for (pugi::xml_node entry : shown.children()) {
      if (entry.type() != pugi::node_element) continue;
      const std::string id = ReadNodeText(entry, "");
      for (const auto& item : FNewsItems) {
        if (item->Category == category && item->ID == id) {
          item->AlreadyShown = true;
          break;
        }
      }
    }
    return;
  }
}

const std::string& TKorvelNews::RootName(TCategory category) const {
  return category == icKnowledgeBase ? FKnowledgeBaseRootName : FNewsRootName;
}

std::string TKorvelNews::OldNewsFilePath() {
  // Without a user data folder there is no state file; a bare name would mean the working folder.
  const std::string folder = GetUserDataFolder();
  return folder.empty() ? std::string() : folder + kOldNewsFileName;
}

}  // namespace korvel
