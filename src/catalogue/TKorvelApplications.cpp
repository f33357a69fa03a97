/*
 * Keeps applications as raw pointers in one list that either owns them or merely refers to them, a
 * choice made in the constructor and checked wherever entries are added. Loading empties an owning
 * list, turns each child element of the catalogue's root into an application with its versions,
 * and sorts the result by name. The version totals before and after the load decide whether new
 * items are reported.
 */
#include "catalogue/TKorvelApplications.h"

#include "common/FileUtils.h"
#include "config/TextCompare.h"
#include "config/XmlValueReaders.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace korvel {

namespace {

// Reads the first child element of a container such as <Icon> into entry; an absent
// container, or one without a child element, leaves the entry empty.
void ReadContainedFileEntry(const pugi::xml_node& version, const char* containerName,
                            TValidityData& entry) {
  const pugi::xml_node container = version.child(containerName);
  if (!container) return;
  // Nodes such as text or comments are passed over, and the first element is taken whatever its
  // tag is.
  if (const pugi::xml_node first = container.find_child([](const pugi::xml_node& node) {
        return node.type() == pugi::node_element;
      })) {
    entry.ReadFromElement(first);
  }
}

std::unique_ptr<TVersion> ReadVersion(const pugi::xml_node& element) {
  auto version = std::make_unique<TVersion>();
  version->Value = ReadAttributeText(element, "value", "");
  version->Release = ReadElementText(element, "ReleaseDate", "");
  version->ServerLocation = ReadElementText(element, "ServerLocation", "");
  version->ListSHA256 = ReadAttributeText(element, "ListSHA256", "");
  version->ListSize = ReadAttributeText(element, "ListSize", "");
  version->Changes = ReadElementText(element, "Changes", "");
  version->ChangesSHA256 = ReadAttributeText(element.child("Changes"), "SHA256", "");
  version->ChangesSize = ReadAttributeText(element.child("Changes"), "Size", "");
  // Value must be filled before this line, because it serves as the name of a version without a
  // VersionName element.
  version->Name = ReadElementText(element, "VersionName", version->Value);
  version->InstallVersionFrom = ReadElementText(element, "InstallFrom", "");
  version->Available = ReadElementBool(element, "Availability", true);
  ReadContainedFileEntry(element, "Icon", version->IconData);
  ReadContainedFileEntry(element, "Setup", version->SetupData);
  return version;
}

std::unique_ptr<TKorvelApplication> ReadApplication(const pugi::xml_node& element) {
  auto application = std::make_unique<TKorvelApplication>();
  application->Name = ReadElementText(element, "AppName", "");
  // Name is read first because it stands in for a missing Description.
  application->Description = ReadElementText(element, "Description", application->Name);
  application->RegistrySetup = ReadElementText(element, "Registry", "");
  application->SetProcess(ReadElementText(element, "AppProcess", ""));
  if (const pugi::xml_node versions = element.child("Versions")) {
    // Each child element counts as a version whatever its tag, and the order in the file becomes
    // the order of Versions.
    for (pugi::xml_node node = versions.first_child(); node; node = node.next_sibling()) {
      if (node.type() == pugi::node_element) application->Versions.push_back(ReadVersion(node));
    }
  }
  return application;
}

}  // namespace

TKorvelApplications::TKorvelApplications(bool AOwnsObject) : m_ownsObjects(AOwnsObject) {}

TKorvelApplications::~TKorvelApplications() { ClearItems(); }

bool TKorvelApplications::LoadApplicationsData(const std::string& fileName) {
  if (!m_ownsObjects) {
    throw std::runtime_error("Cannot load a catalogue into a list that does not own its entries");
  }
  m_newItemsAvailable = false;
  // This has to be counted before ClearItems. Going from 5 listed versions to 7 reports new items;
  // replacing one version by another leaves the total at 5 and reports none.
  const int previousTotal = TotalVersionsCount();
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) return false;

  // The old entries are freed here, so pointers obtained earlier from Items or
  // GetApplicationByName dangle afterwards, as do those that a referring list holds to them.
  ClearItems();
  bool readable = true;
  try {
    pugi::xml_document document;
    std::string error;
    // Throwing sends a document that does not load down the same path as a fault while reading a
    // single application.
    if (!LoadXmlDocument(fileName, document, &error)) throw TXmlReadError(error);
    const pugi::xml_node root = document.document_element();
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
      if (node.type() == pugi::node_element) AddItem(ReadApplication(node));
    }
  } catch (const std::exception&) {
    readable = false;
  }
  if (!readable) {
    // An unreadable catalogue is removed so the next refresh falls back to the backup copy.
    try {
      DeleteFileGuarded(fileName);
    } catch (const std::exception&) {
      // A refused deletion leaves the file; the load has failed either way.
    }
  }
  // A failed read is sorted too, so the applications kept from before the fault are in order as
  // well.
  SortApplications();
  if (readable) m_newItemsAvailable = TotalVersionsCount() > previousTotal;
  return readable;
}

TKorvelApplication* TKorvelApplications::GetApplicationByName(const std::string& name) const {
  for (TKorvelApplication* application : m_items) {
    if (SameTextTrimmed(application->Name, name)) return application;
  }
  return nullptr;
}

void TKorvelApplications::AddItem(std::unique_ptr<TKorvelApplication> application) {
  if (!m_ownsObjects) {
    throw std::runtime_error("Cannot hand an application over to a list that does not own its entries");
  }
  if (!application) throw std::runtime_error("Cannot add a missing application");
  // The pointer is stored before ownership is released: if push_back throws for lack of memory,
  // the unique_ptr still frees the application.
  m_items.push_back(application.get());
  application.release();
}

// Only the pointer is stored, so the application must outlive its place in this list.
void TKorvelApplications::AddItem(TKorvelApplication* application) {
  if (m_ownsObjects) {
    throw std::runtime_error("An owning application list takes its entries as std::unique_ptr");
  }
  if (!application) throw std::runtime_error("Cannot add a missing application");
  m_items.push_back(application);
}

void TKorvelApplications::ClearItems() {
  if (m_ownsObjects) {
    for (TKorvelApplication* application : m_items) delete application;
  }
  m_items.clear();
}

void TKorvelApplications::SortApplications() {
  // The sort is stable, so applications whose names compare equal keep the order in which they
  // were added.
  std::stable_sort(m_items.begin(), m_items.end(),
                   [](const TKorvelApplication* a, const TKorvelApplication* b) {
                     return CompareTextLocale(a->Name, b->Name) < 0;
                   });
}

int TKorvelApplications::ApplicationCount() const { return static_cast<int>(m_items.size()); }

TKorvelApplication* TKorvelApplications::Items(int index) const {
  // A negative index turns into a huge unsigned value, so at() throws for -1 just as for an index
  // past the end.
  return m_items.at(static_cast<size_t>(index));
}

int TKorvelApplications::TotalVersionsCount() const {
  int total = 0;
  for (const TKorvelApplication* application : m_items) total += application->VersionCount();
  return total;
}

}  // namespace korvel
