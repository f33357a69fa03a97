/*
 * Publishes versions into a repository folder, and names, signs and verifies that repository.
 * AddVersion builds a version in a staging folder, renames it into place and then replaces the
 * catalogue, so that clients meet a catalogue entry when its files are already there. Catalogue
 * changes are made on a document in memory and reach the disk through WriteCatalogue, which also
 * writes the signature and renews an existing timestamp. The order runs from the files to the
 * lists, the catalogue and the timestamp, since each later one holds digests of the one before.
 * Verify follows the same chain and changes nothing.
 */
#include "publish/TPublishRepository.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

#include <pugixml.hpp>

#include "catalogue/SafePaths.h"
#include "catalogue/TCatalogueStamp.h"
#include "catalogue/TRepositoryTrust.h"
#include "catalogue/TTimestamp.h"
#include "catalogue/VersionNumbers.h"
#include "config/TextCompare.h"
#include "config/XmlValueReaders.h"
#include "publish/DigestingCopy.h"
#include "publish/RepositoryPaths.h"
#include "publish/ServedFile.h"
#include "publish/SignatureCheck.h"

namespace fs = std::filesystem;

namespace korvel {

namespace {

constexpr const char* kCatalogueName = "KorvelApps.xml";
constexpr const char* kValidityListName = "ValidityCheck.xml";

struct TSourceFile {
  fs::path Path;
  std::string InstallPath;  // folder relative to the installation, '/'-terminated or empty
  std::string FileName;
  std::uintmax_t Size = 0;  // as found when collected, for progress reports only
};

std::string ToText(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

// Names become folder names on the server: keep them to one harmless path component.
bool IsUsableFolderName(const std::string& name) {
  // The ban on a leading dot also keeps staging folders, whose names begin with one, apart from
  // published versions.
  return IsSafeFileName(name) && name.find_first_of("\r\n") == std::string::npos &&
         name.front() != '.';
}

bool CollectFiles(const fs::path& folder, std::vector<TSourceFile>& files, std::string& error) {
  std::error_code code;
  for (auto it = fs::recursive_directory_iterator(folder, code);
       !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
    const fs::directory_entry& entry = *it;
    // Asked first, because is_directory and is_regular_file follow a link and would describe what
    // it leads to.
    if (entry.is_symlink(code)) {
      error = "Links are not published: " + entry.path().string();
      return false;
    }
    if (entry.is_directory(code)) continue;
    if (!entry.is_regular_file(code)) {
      error = "Not a regular file: " + entry.path().string();
      return false;
    }
    // The file bin/tools/run.sh below the folder gives InstallPath "bin/tools/" and FileName
    // "run.sh"; a file directly in it gives an empty InstallPath.
    fs::path relative = entry.path().lexically_relative(folder);
    std::string installPath = relative.parent_path().generic_string();
    if (!installPath.empty()) installPath += '/';
    const std::uintmax_t size = entry.file_size(code);
    files.push_back({entry.path(), installPath, relative.filename().string(), code ? 0 : size});
    code.clear();
  }
  if (code) {
    error = "Cannot read " + folder.string() + ": " + code.message();
    return false;
  }
  // A stable order keeps validity lists comparable between publications.
  std::sort(files.begin(), files.end(), [](const TSourceFile& a, const TSourceFile& b) {
    return a.InstallPath + a.FileName < b.InstallPath + b.FileName;
  });
  return true;
}

// ServerPath is the folder, not the file: readers join it to Name as it stands, so it has to end
// in '/'.
void AppendFileEntry(pugi::xml_node parent, const std::string& fileName,
                     const std::string& serverPath, const std::string& installPath,
                     const TFileDigests& digests) {
  pugi::xml_node file = parent.append_child("File");
  file.append_attribute("Name") = fileName.c_str();
  file.append_child("ServerPath").text() = serverPath.c_str();
  file.append_child("InstallPath").text() = installPath.c_str();
  file.append_child("MD5").text() = digests.MD5.c_str();
  file.append_child("SHA256").text() = digests.SHA256.c_str();
  file.append_child("Size").text() = std::to_string(digests.Size).c_str();
  // Mode is listed when at least one execute bit is set, as octal text: 0755 gives "755", while
  // 0644 gives no element.
  if ((digests.Mode & 0111) != 0) {
    std::ostringstream octal;
    octal << std::oct << digests.Mode;
    file.append_child("Mode").text() = octal.str().c_str();
  }
}

// Pins the file at path in the catalogue element by its SHA-256 and size (attributes
// shaName and sizeName), so that no other file, however validly signed, can answer for it.
bool PinFile(pugi::xml_node element, const char* shaName, const char* sizeName,
             const std::string& path, std::string& error) {
  // The digests are read before the element is touched, so a failure leaves its old pins.
  // Attributes already there are overwritten, which lets Sign pin the same version again.
  TFileDigests digests;
  if (!ReadDigests(path, digests, error)) return false;
  for (const char* name : {shaName, sizeName}) {
    if (!element.attribute(name)) element.append_attribute(name);
  }
  element.attribute(shaName) = digests.SHA256.c_str();
  element.attribute(sizeName) = std::to_string(digests.Size).c_str();
  return true;
}

bool PinValidityList(pugi::xml_node version, const std::string& listPath, std::string& error) {
  return PinFile(version, "ListSHA256", "ListSize", listPath, error);
}

bool PinChangeLog(pugi::xml_node changes, const std::string& path, std::string& error) {
  return PinFile(changes, "SHA256", "Size", path, error);
}

// Whether the file at path has the SHA-256 and size the element pins (true when it pins none).
bool HasPinnedDigest(pugi::xml_node element, const char* shaName, const char* sizeName,
                     const std::string& path) {
  // A pinned file that cannot be read counts as differing, and so does a pin with a SHA-256 but no
  // size, since an empty text equals no number.
  const pugi::xml_attribute pinned = element.attribute(shaName);
  if (!pinned) return true;
  TFileDigests digests;
  std::string error;
  return ReadDigests(path, digests, error) && SameTextTrimmed(digests.SHA256, pinned.value()) &&
         std::to_string(digests.Size) == TrimText(element.attribute(sizeName).value());
}

// Copies one file into the staging folder; when `parent` is given, describes it there as a
// file entry. False with a message on error.
bool StageFile(const fs::path& source, const fs::path& stagedFolder, const std::string& serverPath,
               const std::string& installPath, pugi::xml_node parent, std::string& error) {
  std::error_code code;
  fs::create_directories(stagedFolder, code);
  if (code) {
    error = "Cannot create " + stagedFolder.string() + ": " + code.message();
    return false;
  }
  TFileDigests digests;
  if (!CopyWithDigests(source.string(), (stagedFolder / source.filename()).string(), digests,
                       error))
    return false;
  if (parent) AppendFileEntry(parent, source.filename().string(), serverPath, installPath, digests);
  return true;
}

// The folder lies beside the final one, so the later rename stays within one file system. Version
// 2.1 gets a name such as ".2.1.staging-4711"; the random number makes it unlikely that a leftover
// from an earlier run is reused.
fs::path MakeStagingFolder(const fs::path& appFolder, const std::string& version) {
  std::random_device random;
  return appFolder / ("." + version + ".staging-" + std::to_string(random()));
}

// The client reads only elements among an application's or a version's siblings.
bool IsElement(pugi::xml_node node) { return node.type() == pugi::node_element; }

pugi::xml_node FindApplication(pugi::xml_node root, const std::string& name) {
  for (pugi::xml_node application : root.children()) {
    if (IsElement(application) &&
        SameTextTrimmed(ReadElementText(application, "AppName", ""), name)) {
      return application;
    }
  }
  return {};
}

// Versions are matched by CompareVersions and not as text, so two spellings it holds equal count
// as one version. An application without Versions has none.
bool HasVersion(pugi::xml_node application, const std::string& version) {
  for (pugi::xml_node entry : application.child("Versions").children()) {
    if (IsElement(entry) && CompareVersions(entry.attribute("value").value(), version) == vcEqual)
      return true;
  }
  return false;
}

void SetOptionalChild(pugi::xml_node parent, const char* name, const std::string& value) {
  if (!value.empty()) parent.append_child(name).text() = value.c_str();
}

void AddDeclaration(pugi::xml_document& document) {
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
}

bool CheckRequest(const TPublishRequest& request, std::string& error) {
  if (!IsUsableFolderName(request.AppName)) {
    error = "The application name must be usable as a folder name: \"" + request.AppName + "\"";
    return false;
  }
  if (!IsUsableFolderName(request.Version)) {
    error = "The version must be usable as a folder name: \"" + request.Version + "\"";
    return false;
  }
  std::error_code code;
  if (!fs::is_directory(request.FromFolder, code)) {
    error = "The folder of the version's files does not exist: " + request.FromFolder;
    return false;
  }
  for (const std::string* extra : {&request.ChangesFile, &request.SetupFile, &request.IconFile}) {
    if (!extra->empty() && !fs::is_regular_file(*extra, code)) {
      error = "Not a readable file: " + *extra;
      return false;
    }
  }
  return true;
}

// Reads the catalogue, or starts an empty one when the repository has none yet.
bool LoadCatalogue(const fs::path& cataloguePath, pugi::xml_document& catalogue,
                   std::string& error) {
  // A missing catalogue is started in memory; the disk first sees it in WriteCatalogue. Sign
  // therefore tests for the file itself before it calls this.
  std::error_code code;
  if (!fs::exists(cataloguePath, code)) {
    AddDeclaration(catalogue);
    catalogue.append_child("Applications");
    return true;
  }
  // The catalogue may have been written by hand or by other tools: what it holds is written
  // back as it was. The declaration keeps its encoding, comments and processing instructions
  // stay, and a white-space-only value stays the value the client reads.
  constexpr unsigned kKeepAll = pugi::parse_default | pugi::parse_declaration |
                                pugi::parse_comments | pugi::parse_pi |
                                pugi::parse_ws_pcdata_single;
  pugi::xml_parse_result parsed = catalogue.load_file(cataloguePath.c_str(), kKeepAll);
  if (!parsed) {
    error = "The catalogue " + cataloguePath.string() + " cannot be read: " + parsed.description();
    return false;
  }
  return true;
}

// The version's entry in the catalogue, without its extras (staging adds them).
pugi::xml_node DescribeVersion(pugi::xml_document& fragment, const TPublishRequest& request) {
  // The node belongs to `fragment`, which has to outlive it. ServerLocation for application
  // "Notes" and version "2.1" is "Notes/2.1/", the same folder AddVersion moves the files to.
  pugi::xml_node version = fragment.append_child("Version");
  version.append_attribute("value") = request.Version.c_str();
  SetOptionalChild(version, "ReleaseDate", request.ReleaseDate);
  version.append_child("ServerLocation").text() =
      (request.AppName + "/" + request.Version + "/").c_str();
  SetOptionalChild(version, "VersionName", request.VersionName);
  SetOptionalChild(version, "InstallFrom", request.InstallFrom);
  version.append_child("Availability").text() = "True";
  return version;
}

pugi::xml_node StartValidityList(pugi::xml_document& validity, const TPublishRequest& request) {
  AddDeclaration(validity);
  pugi::xml_node validityRoot = validity.append_child("ValidityCheck");
  pugi::xml_node header = validityRoot.append_child("Application");
  header.append_child("AppName").text() = request.AppName.c_str();
  header.append_child("Version").text() = request.Version.c_str();
  return validityRoot.append_child("ValidityData");
}

// Extras are listed in the catalogue's version element, not in the validity list. The change log
// gets a path and a pin, while the icon and setup file get full file entries.
bool StageExtras(const TPublishRequest& request, const fs::path& staging, pugi::xml_node version,
                 std::string& error) {
  const std::string extrasPath =
      version.child("ServerLocation").text().get() + std::string("extras/");
  if (!request.ChangesFile.empty()) {
    if (!StageFile(request.ChangesFile, staging / "extras", extrasPath, "", pugi::xml_node(),
                   error))
      return false;
    const std::string fileName = fs::path(request.ChangesFile).filename().string();
    const std::string changes = extrasPath + fileName;
    pugi::xml_node element = version.insert_child_after("Changes", version.child("ServerLocation"));
    element.text() = changes.c_str();
    // The staged copy is pinned rather than the source file, so the digest describes the bytes
    // that are published.
    if (!PinChangeLog(element, (staging / "extras" / fileName).string(), error)) return false;
  }
  // Icons land in the client's cache below the application's name.
  if (!request.IconFile.empty() &&
      !StageFile(request.IconFile, staging / "extras", extrasPath, request.AppName + "/",
                 version.append_child("Icon"), error)) {
    return false;
  }
  // Without a setup file the second half is not evaluated, so append_child leaves no empty Setup
  // element.
  return request.SetupFile.empty() || StageFile(request.SetupFile, staging / "extras", extrasPath,
                                                "", version.append_child("Setup"), error);
}

// Lists the version under its application, adding the application or updating its details.
void ListVersion(pugi::xml_node root, const TPublishRequest& request, pugi::xml_node version) {
  // For an application already listed, an empty Description or Process in the request leaves the
  // present text alone, so publishing a version need not repeat them.
  pugi::xml_node application = FindApplication(root, request.AppName);
  if (!application) {
    application = root.append_child("Application");
    application.append_child("AppName").text() = request.AppName.c_str();
    SetOptionalChild(application, "Description", request.Description);
    SetOptionalChild(application, "AppProcess", request.Process);
    application.append_child("Versions");
  } else {
    if (!request.Description.empty()) {
      pugi::xml_node description = application.child("Description");
      if (!description)
        description = application.insert_child_after("Description", application.child("AppName"));
      description.text() = request.Description.c_str();
    }
    if (!request.Process.empty()) {
      pugi::xml_node process = application.child("AppProcess");
      if (!process)
        process = application.insert_child_before("AppProcess", application.child("Versions"));
      process.text() = request.Process.c_str();
    }
    if (!application.child("Versions")) application.append_child("Versions");
  }
  // This is a deep copy into another document: later changes to the fragment do not reach the
  // catalogue, so the extras and pins have to be complete by now.
  application.child("Versions").append_copy(version);
}

// One version the catalogue lists, as the client reads it.
struct TListedVersion {
  std::string Context;  // application name and version, for messages
  // A handle into the catalogue document, not a copy: it is valid while that document lives, and
  // pins set through it change the catalogue.
  pugi::xml_node Node;
  std::string Location;               // as written
  std::optional<std::string> Folder;  // relative to the repository; nullopt when unsafe
};

// A version with an unusable location is returned too, with Folder unset, so that Sign can refuse
// it and Verify can report it by name.
std::vector<TListedVersion> ListedVersions(const pugi::xml_document& catalogue) {
  std::vector<TListedVersion> versions;
  for (pugi::xml_node application : catalogue.document_element().children()) {
    if (!IsElement(application)) continue;
    const std::string appName = ReadElementText(application, "AppName", "");
    for (pugi::xml_node version : application.child("Versions").children()) {
      if (!IsElement(version)) continue;
      const std::string location = ReadElementText(version, "ServerLocation", "");
      versions.push_back({appName + " " + version.attribute("value").value(), version, location,
                          VersionFolderInRepository(location)});
    }
  }
  return versions;
}

}  // namespace

// A null flusher selects the object's own one. One passed in is not owned and has to outlive the
// repository.
TPublishRepository::TPublishRepository(std::string root, TPublishFlusher* flusher)
    : m_root(std::move(root)), m_flusher(flusher != nullptr ? flusher : &m_ownFlusher) {
  // Paths are made by plain concatenation, so the root needs its separator: "/srv/repo" becomes
  // "/srv/repo/". An empty root stays empty, because "/" would mean the file system's root.
  if (!m_root.empty() && m_root.back() != '/') m_root += '/';
}

// Everything up to MoveIntoPlace works on a document in memory and a staging folder, so a failure
// there leaves the published catalogue and versions untouched. The catalogue is replaced last:
// clients could otherwise be led to files that are not complete.
bool TPublishRepository::AddVersion(const TPublishRequest& request, std::string& error) {
  if (!CheckRequest(request, error)) return false;
  std::error_code code;
  fs::create_directories(m_root, code);
  if (!fs::is_directory(m_root, code)) {
    error = "Cannot create the repository folder " + m_root;
    return false;
  }
  const fs::path cataloguePath = fs::path(m_root) / kCatalogueName;
  // A new catalogue without a signature would be refused by every client that trusts the key.
  if (!m_signer.IsSigning() && fs::exists(cataloguePath.string() + kSignatureSuffix, code)) {
    error = "The repository is signed: add the version with --sign and the repository's key";
    return false;
  }
  if (m_signer.IsSigning() && !m_signer.CheckKey(error)) return false;

  pugi::xml_document catalogue;
  // The new serial exists in memory alone until WriteCatalogue, so a run that fails earlier uses
  // up no number. With serial 41 on disk, a repeated attempt gets 42 again.
  if (!LoadCatalogue(cataloguePath, catalogue, error) ||
      !StampCatalogue(catalogue.document_element(), m_expiresInDays, std::time(nullptr), error)) {
    return false;
  }
  pugi::xml_node application = FindApplication(catalogue.document_element(), request.AppName);
  const fs::path appFolder = fs::path(m_root) / request.AppName;
  const fs::path versionFolder = appFolder / request.Version;
  // Both places are asked: the catalogue may list an equal version under another location, and a
  // folder may exist that no entry names. The rename further down needs a free name.
  if ((application && HasVersion(application, request.Version)) ||
      fs::exists(versionFolder, code)) {
    error = "Version " + request.Version + " of " + request.AppName + " is already published";
    return false;
  }

  pugi::xml_document versionFragment;
  pugi::xml_node version = DescribeVersion(versionFragment, request);
  const fs::path staging = MakeStagingFolder(appFolder, request.Version);
  if (!StageVersion(request, staging, version, error)) {
    fs::remove_all(staging, code);
    return false;
  }
  if (!MoveIntoPlace(staging, versionFolder, error)) return false;

  ListVersion(catalogue.document_element(), request, version);
  bool replaced = false;
  if (!WriteCatalogue(catalogue, replaced, error)) {
    // Once the new catalogue is in place it lists the version: its files must stay.
    if (!replaced) fs::remove_all(versionFolder, code);
    return false;
  }
  return true;
}

// Files are copied first, then the extras, then the validity list, which can be written when all
// its entries are known. Its digest goes into `version` after that, and the flush covers
// everything staged. `version` is a handle, so what is added here appears in the caller's
// fragment.
bool TPublishRepository::StageVersion(const TPublishRequest& request, const fs::path& staging,
                                      pugi::xml_node version, std::string& error) const {
  std::vector<TSourceFile> files;
  if (!CollectFiles(request.FromFolder, files, error)) return false;
  pugi::xml_document validity;
  pugi::xml_node entries = StartValidityList(validity, request);
  const std::string location = version.child("ServerLocation").text().get();
  std::uintmax_t byteCount = 0;
  // The total comes from the sizes found while collecting, and bytesDone adds the same numbers, so
  // progress ends at exactly the total even if a file changed size meanwhile.
  for (const TSourceFile& file : files) byteCount += file.Size;
  std::uintmax_t bytesDone = 0;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const TSourceFile& file = files[index];
    // With location "Notes/2.1/", the file bin/run.sh gets the server path "Notes/2.1/files/bin/"
    // and the install path "bin/".
    const std::string serverPath = location + "files/" + file.InstallPath;
    if (!StageFile(file.Path, staging / "files" / file.InstallPath, serverPath, file.InstallPath,
                   entries, error)) {
      return false;
    }
    bytesDone += file.Size;
    if (m_progress) m_progress(index + 1, files.size(), bytesDone, byteCount);
  }
  if (!StageExtras(request, staging, version, error)) return false;
  const std::string listPath = (staging / kValidityListName).string();
  if (!m_signer.WriteServedFile(listPath, ToText(validity), error)) {
    error = "Cannot write the validity list: " + error;
    return false;
  }
  // Has to follow WriteServedFile, because the digest is taken from the file on disk.
  if (!PinValidityList(version, listPath, error)) return false;
  // Flushed before the rename, so that after a power loss a version folder in place is not one
  // whose files are missing or cut short.
  if (!m_flusher->FlushFileSystem(staging.string())) {
    error = "Cannot write the version's files to disk";
    return false;
  }
  return true;
}

bool TPublishRepository::MoveIntoPlace(const fs::path& staging, const fs::path& versionFolder,
                                       std::string& error) const {
  std::error_code code;
  // The rename makes the whole version appear in one step; nobody sees a half-filled folder under
  // the final name.
  fs::rename(staging, versionFolder, code);
  if (code) {
    // The message is built first because remove_all overwrites `code`.
    error = "Cannot move the version into place: " + code.message();
    fs::remove_all(staging, code);
    return false;
  }
  // The rename changed the parent folder, so that is the folder whose entries are flushed. No
  // catalogue names the version yet, which is why it can be removed again on failure.
  if (!m_flusher->FlushFolder(versionFolder.parent_path().string())) {
    error = "Cannot write the version's folder to disk";
    fs::remove_all(versionFolder, code);
    return false;
  }
  return true;
}

// Expects a catalogue already stamped, with its pins already set: the text is made once, then
// signed and written as it is. `replaced` tells the caller of a failed run whether the old or the
// new catalogue now stands.
bool TPublishRepository::WriteCatalogue(pugi::xml_document& catalogue, bool& replaced,
                                        std::string& error) const {
  const std::string cataloguePath = m_root + kCatalogueName;
  const std::string text = ToText(catalogue);
  replaced = false;
  std::string signature;
  // Signing comes before the write, so a failure to sign leaves the old catalogue and its
  // signature as they were.
  if (m_signer.IsSigning() && !m_signer.Sign(text, signature, error)) return false;
  if (!ReplaceServedFile(cataloguePath, text)) {
    error = "Cannot write the catalogue " + cataloguePath;
    return false;
  }
  replaced = true;
  if (m_signer.IsSigning() && !m_signer.WriteSignatureFile(cataloguePath, signature, error)) {
    error += "; the catalogue is written without it (KorvelPublish sign writes it again)";
    return false;
  }
  std::error_code code;
  // The timestamp holds the digest of the catalogue file, so one that exists no longer fits after
  // the write above and is made anew. A repository without one is not given one here.
  if (m_signer.IsSigning() && fs::exists(m_root + kTimestampFileName, code) &&
      !WriteTimestamp(kDefaultTimestampHours, error)) {
    return false;
  }
  // The publisher is told "done" only once the new catalogue itself survives a power loss.
  if (!m_flusher->FlushFolder(m_root)) {
    error = "The catalogue is written, but could not be flushed to disk";
    return false;
  }
  return true;
}

bool TPublishRepository::NameRepository(const std::string& name, std::string& error) {
  if (name.find_first_of("\r\n\t") != std::string::npos || TrimText(name) != name) {
    error = "The repository name must be one line without surrounding blanks: \"" + name + "\"";
    return false;
  }
  std::error_code code;
  fs::create_directories(m_root, code);
  const fs::path cataloguePath = fs::path(m_root) / kCatalogueName;
  if (!m_signer.IsSigning() && fs::exists(cataloguePath.string() + kSignatureSuffix, code)) {
    error = "The repository is signed: name it with --sign and the repository's key";
    return false;
  }
  if (m_signer.IsSigning() && !m_signer.CheckKey(error)) return false;
  pugi::xml_document catalogue;
  if (!LoadCatalogue(cataloguePath, catalogue, error)) return false;
  pugi::xml_node root = catalogue.document_element();
  const std::string present = root.attribute("Repository").value();
  // Repeating the present name succeeds without a new serial or signature. An empty name for a
  // repository that has none ends here too.
  if (present == name) return true;
  if (!present.empty()) {
    error = "The repository is named \"" + present +
            "\" already; clients that saw that name would refuse it under another";
    return false;
  }
  root.append_attribute("Repository") = name.c_str();
  // The name changes the catalogue's content, so it gets a serial of its own like a new version
  // does.
  if (!StampCatalogue(root, m_expiresInDays, std::time(nullptr), error)) return false;
  bool replaced = false;
  return WriteCatalogue(catalogue, replaced, error);
}

// Reads the catalogue from disk, so call it after the catalogue is in place, and again after each
// replacement; WriteCatalogue does so when a timestamp exists.
bool TPublishRepository::WriteTimestamp(int hours, std::string& error) const {
  if (!m_signer.IsSigning() || !m_signer.CheckKey(error)) {
    if (error.empty()) error = "A timestamp needs a signing key";
    return false;
  }
  const std::string cataloguePath = m_root + kCatalogueName;
  std::string catalogue;
  TCatalogueStamp stamp;
  TFileDigests digests;
  if (!ReadDigests(cataloguePath, digests, error) || !ReadDataFile(cataloguePath, catalogue) ||
      !stamp.ReadFrom(catalogue)) {
    error = "Cannot read the catalogue " + cataloguePath + (error.empty() ? "" : ": " + error);
    return false;
  }
  const std::string path = m_root + kTimestampFileName;
  std::uint64_t serial = 1;
  std::string previousText;
  TTimestamp previous;
  // A previous timestamp with serial 7 leads to 8; the first one gets 1.
  if (ReadDataFile(path, previousText) && previous.ReadFrom(previousText)) {
    serial = previous.Serial + 1;
  }
  pugi::xml_document timestamp;
  AddDeclaration(timestamp);
  pugi::xml_node root = timestamp.append_child("Timestamp");
  root.append_attribute("Serial") = std::to_string(serial).c_str();
  root.append_attribute("Expires") =
      FormatCatalogueTime(std::time(nullptr) + static_cast<std::time_t>(hours) * 3600).c_str();
  // The digest and size tie the timestamp to these exact bytes, so a timestamp made for one
  // catalogue does not fit another.
  root.append_attribute("CatalogueSHA256") = digests.SHA256.c_str();
  root.append_attribute("CatalogueSize") = std::to_string(digests.Size).c_str();
  root.append_attribute("CatalogueSerial") = std::to_string(stamp.Serial).c_str();
  if (!m_signer.WriteServedFile(path, ToText(timestamp), error)) {
    error = "Cannot write the timestamp: " + error;
    return false;
  }
  return true;
}

// Signs the repository again as it lies on disk: each list is signed and pinned, each change log
// found is pinned, and the catalogue with the new pins is written last. An early return from the
// loop leaves the old catalogue in place, though lists before the failing one may already have new
// signatures.
bool TPublishRepository::Sign(std::string& error) {
  if (!m_signer.CheckKey(error)) return false;
  const fs::path cataloguePath = fs::path(m_root) / kCatalogueName;
  std::error_code code;
  // Needed because LoadCatalogue takes a missing file for an empty catalogue, which would then be
  // signed.
  if (!fs::is_regular_file(cataloguePath, code)) {
    error = "There is no catalogue to sign: " + cataloguePath.string();
    return false;
  }
  pugi::xml_document catalogue;
  if (!LoadCatalogue(cataloguePath, catalogue, error)) return false;
  if (!StampCatalogue(catalogue.document_element(), m_expiresInDays, std::time(nullptr), error))
    return false;
  for (const TListedVersion& version : ListedVersions(catalogue)) {
    if (!version.Folder) {
      error = version.Context + ": unsafe server location \"" + version.Location + "\"";
      return false;
    }
    const std::string listPath = m_root + *version.Folder + kValidityListName;
    if (!m_signer.SignServedFile(listPath, error) ||
        !PinValidityList(version.Node, listPath, error)) {
      error = version.Context + ": " + error;
      return false;
    }
    // A change log that is not there stays unpinned: verify names it as missing.
    const pugi::xml_node changes = version.Node.child("Changes");
    // A version without Changes gives an empty path, hence nullopt. A path FileInRepository
    // refuses is passed over as well; Verify reports it as unsafe.
    const std::optional<std::string> changesFile = FileInRepository(ReadNodeText(changes, ""));
    if (changes && changesFile && fs::is_regular_file(m_root + *changesFile, code) &&
        !PinChangeLog(changes, m_root + *changesFile, error)) {
      error = version.Context + ": " + error;
      return false;
    }
  }
  // The lists' signatures are on disk before the catalogue that leads clients to them.
  if (!m_flusher->FlushFileSystem(m_root)) {
    error = "Cannot write the signatures to disk";
    return false;
  }
  bool replaced = false;
  return WriteCatalogue(catalogue, replaced, error);
}

// Collects problems instead of stopping at the first: an empty result means that none was found.
// Only an unreadable catalogue ends the check early, since everything else is found through it.
std::vector<std::string> TPublishRepository::Verify(const std::string& publicKeyBase64) const {
  std::vector<std::string> problems;
  const std::string cataloguePath = m_root + kCatalogueName;
  // Read with the client's own reader: what it refuses is no repository, whatever else reads it.
  pugi::xml_document catalogue;
  std::string readError;
  if (!LoadXmlDocument(cataloguePath, catalogue, &readError)) {
    problems.push_back("catalogue " + cataloguePath + ": " + readError);
    return problems;
  }
  auto checkSignature = [&](const std::string& relativePath) {
    // Without a public key the signatures are skipped, while sizes and digests are still compared.
    if (publicKeyBase64.empty()) return;
    const std::string problem = SignatureProblem(m_root + relativePath, publicKeyBase64);
    if (!problem.empty()) problems.push_back(relativePath + ": " + problem);
  };
  checkSignature(kCatalogueName);
  auto checkEntry = [&](pugi::xml_node entry, const std::string& context) {
    const std::string name = ReadAttributeText(entry, "Name", "");
    const std::string serverPath = ReadElementText(entry, "ServerPath", "");
    // The client joins the two without a separator of its own.
    const std::optional<std::string> file =
        IsSafeFileName(name) ? FileInRepository(serverPath + name) : std::nullopt;
    if (!file) {
      problems.push_back(context + ": unsafe file entry \"" + serverPath + name + "\"");
      return;
    }
    TFileDigests digests;
    std::string error;
    if (!ReadDigests(m_root + *file, digests, error)) {
      problems.push_back(context + ": missing " + *file);
      return;
    }
    if (std::to_string(digests.Size) != TrimText(ReadElementText(entry, "Size", ""))) {
      problems.push_back(context + ": wrong size " + *file);
    }
    // An entry may lack SHA256, and then MD5 decides alone. A missing MD5 counts as wrong, because
    // it reads as empty text.
    const pugi::xml_node sha256 = entry.child("SHA256");
    if (!SameTextTrimmed(digests.MD5, ReadElementText(entry, "MD5", "")) ||
        (sha256 && !SameTextTrimmed(digests.SHA256, ReadNodeText(sha256, "")))) {
      problems.push_back(context + ": wrong digest " + *file);
    }
  };
  for (const TListedVersion& version : ListedVersions(catalogue)) {
    const std::string& context = version.Context;
    for (const char* extra : {"Icon", "Setup"}) {
      // The entry is the first element inside Icon or Setup, the File that StageFile put there;
      // find_child passes over comments.
      pugi::xml_node entry = version.Node.child(extra).find_child(IsElement);
      if (entry) checkEntry(entry, context);
    }
    const std::string changes = ReadElementText(version.Node, "Changes", "");
    if (!changes.empty()) {
      const std::optional<std::string> changesFile = FileInRepository(changes);
      std::error_code code;
      if (!changesFile) {
        problems.push_back(context + ": unsafe change log \"" + changes + "\"");
      } else if (!fs::is_regular_file(m_root + *changesFile, code)) {
        problems.push_back(context + ": missing change log " + *changesFile);
      } else if (!HasPinnedDigest(version.Node.child("Changes"), "SHA256", "Size",
                                  m_root + *changesFile)) {
        problems.push_back(context + ": " + *changesFile +
                           " differs from the digest the catalogue lists");
      }
    }
    // Comes after the extras, which do not depend on the version's folder and so are checked even
    // when the location is unusable.
    if (!version.Folder) {
      problems.push_back(context + ": unsafe server location \"" + version.Location + "\"");
      continue;
    }
    const std::string listPath = *version.Folder + kValidityListName;
    pugi::xml_document validity;
    if (!LoadXmlDocument(m_root + listPath, validity, &readError)) {
      problems.push_back(context + ": cannot read " + listPath);
      continue;
    }
    checkSignature(listPath);
    // The signature shows that the key signed this list; the pin shows that it is the list this
    // catalogue means. Another version's signed list passes the first and fails the second.
    if (!HasPinnedDigest(version.Node, "ListSHA256", "ListSize", m_root + listPath)) {
      problems.push_back(context + ": " + listPath +
                         " differs from the digest the catalogue lists");
    }
    for (pugi::xml_node entry : validity.document_element().child("ValidityData").children()) {
      if (IsElement(entry)) checkEntry(entry, context);
    }
  }
  return problems;
}

}  // namespace korvel
