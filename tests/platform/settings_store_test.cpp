/*
 * Checks a settings store that keeps keys, names and values in a text file with one section per
 * key. Some tests write through the store and inspect the file, others plant a file and read it
 * through the store, which covers the format in both directions. The store has to notice changes
 * made to the file from outside between two calls. The user store can be written, while the
 * machine store can only be read.
 */
#include "platform/SettingsStore.h"

#include "support/TestEnvironment.h"

#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::HermeticTest;

class SettingsStoreTest : public HermeticTest {
 protected:
  // The machine path is static and would otherwise stay in force for later tests.
  void TearDown() override { TSettingsStore::SetMachineStorePathForTesting(""); }
  fs::path UserFile() const { return Root() / "home/.config/Korvel/settings.ini"; }
};

TEST_F(SettingsStoreTest, ValuesRoundTripThroughTheFileWithKeysAndNamesIgnoringCase) {
  TSettingsStore& store = TSettingsStore::User();
  EXPECT_EQ(store.FilePath(), UserFile().string());
  // A missing value is reported as no value, which keeps it distinct from a stored empty string.
  EXPECT_FALSE(store.ReadString("Software\\Korvel\\Language", "/opt/app/").has_value());

  // The leading backslash here and the trailing one in a later read are ignored, so these
  // spellings name the same key.
  ASSERT_TRUE(store.WriteString("\\Software\\Korvel\\Language", "/opt/app/", "de"));
  ASSERT_TRUE(store.WriteString("Software\\Korvel\\Language", "/opt/Other/", "fr"));
  EXPECT_EQ(store.ReadString("SOFTWARE\\korvel\\LANGUAGE", "/OPT/APP/"), "de");
  EXPECT_EQ(store.ReadString("Software\\Korvel\\Language\\", "/opt/other/"), "fr");

  // Different capitals find the existing entry, so this replaces "de" and adds no second one.
  ASSERT_TRUE(store.WriteString("software\\KORVEL\\language", "/OPT/APP/", "en"));
  EXPECT_EQ(store.ReadString("Software\\Korvel\\Language", "/opt/app/"), "en");

  struct stat info {};
  ASSERT_EQ(::stat(UserFile().c_str(), &info), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // One key and one value per name, spelled as first written.
  EXPECT_EQ(test::ReadTextFile(UserFile()), "[Software\\Korvel\\Language]\n/opt/app/=en\n/opt/Other/=fr\n\n");
}

TEST_F(SettingsStoreTest, AwkwardNamesAndValuesSurviveTheFileFormat) {
  TSettingsStore& store = TSettingsStore::User();
  // These contain the marks the format itself uses: equals sign, brackets, comment signs,
  // backslash, line breaks, blanks at the edges and a zero byte. The last value needs its length
  // given, because a plain literal would end at the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"a=b", "c=d"},          {"[not a key]", "x"},   {";comment", "#value"},
      {"back\\slash", "C:\\Program Files\\"}, {"multi\nline", "one\ntwo\r\n"},
      {"", "default value"},   {" padded ", "  spaces  "}, {"nul", std::string("a\0b", 3)},
  };
  // Everything is written before anything is read, so an entry that spoils the file for its
  // neighbours shows up too.
  for (const auto& [name, value] : cases) ASSERT_TRUE(store.WriteString("Awkward", name, value)) << name;
  for (const auto& [name, value] : cases) EXPECT_EQ(store.ReadString("awkward", name), value) << name;
}

TEST_F(SettingsStoreTest, DeleteValueReportsWhetherSomethingWasDeleted) {
  TSettingsStore& store = TSettingsStore::User();
  EXPECT_FALSE(store.DeleteValue("Software\\Run", "app"));  // no key
  ASSERT_TRUE(store.WriteString("Software\\Run", "App", "/opt/app -s"));
  // The key exists but has no value of this name, which is a different case from the missing key
  // above.
  EXPECT_FALSE(store.DeleteValue("Software\\Run", "other"));
  EXPECT_TRUE(store.DeleteValue("software\\run", "APP"));
  EXPECT_FALSE(store.ReadString("Software\\Run", "App").has_value());
  EXPECT_FALSE(store.DeleteValue("Software\\Run", "App"));
  EXPECT_TRUE(store.KeyExists("Software\\Run"));  // the key itself stays
}

TEST_F(SettingsStoreTest, KeyExistsForAKeyAndItsParents) {
  TSettingsStore& store = TSettingsStore::User();
  // Only the deepest key is written. Its parents exist merely because their names are part of it.
  ASSERT_TRUE(store.WriteString("Software\\Korvel\\Language", "x", "y"));
  EXPECT_TRUE(store.KeyExists("software\\korvel\\language"));
  EXPECT_TRUE(store.KeyExists("Software\\Korvel"));
  EXPECT_TRUE(store.KeyExists("Software"));
  EXPECT_FALSE(store.KeyExists("Software\\Korv"));  // a prefix of a name is no parent
  EXPECT_FALSE(store.KeyExists("Software\\Korvel\\Language\\Sub"));
  EXPECT_FALSE(store.KeyExists(""));
}

TEST_F(SettingsStoreTest, ADamagedFileReadsEmptyAndTheNextWriteRewritesIt) {
  TSettingsStore& store = TSettingsStore::User();
  // One flaw each: a value before any key, a line without an equals sign, an unclosed bracket, a
  // backslash with nothing after it, and a zero byte. The length 14 (5 + 1 + 6 + 1 + 1) keeps that
  // byte in the string.
  const std::string damaged[] = {
      "orphan=value before any key\n[Key]\nname=v\n",
      "[Key]\nname=v\nno equals sign here\n",
      "[Key\nname=v\n",
      "[Key]\nname=dangling backslash\\\n",
      std::string("[Key]\nname=v\0\n", 14),
  };
  for (const std::string& content : damaged) {
    test::WriteTextFile(UserFile(), content);
    // One bad line discards the whole file: the first case holds a correct [Key] section after its
    // orphan line, and that is not read either.
    EXPECT_FALSE(store.ReadString("Key", "name").has_value()) << content;
    EXPECT_FALSE(store.KeyExists("Key")) << content;
    // The write starts from an empty store, so the file afterwards holds this entry alone.
    ASSERT_TRUE(store.WriteString("Other", "n", "v"));
    EXPECT_EQ(test::ReadTextFile(UserFile()), "[Other]\nn=v\n\n");
  }
}

TEST_F(SettingsStoreTest, HandWrittenCommentsAndBlankLinesAreAccepted) {
  // The line ends are CR LF, so the carriage return must not become part of the value "de".
  test::WriteTextFile(UserFile(), "; made by hand\r\n\r\n[Software\\Korvel]\r\n# note\r\nLanguage=de\r\n");
  EXPECT_EQ(TSettingsStore::User().ReadString("Software\\Korvel", "language"), "de");
}

TEST_F(SettingsStoreTest, UnstorableKeysAreRefused) {
  TSettingsStore& store = TSettingsStore::User();
  EXPECT_FALSE(store.WriteString("", "n", "v"));
  // The key is two backslashes, and nothing is left of it once those at the edges are dropped.
  EXPECT_FALSE(store.WriteString("\\\\", "n", "v"));
  // A line break in a key would start a second section in the file. Names and values may contain
  // one, but keys may not.
  EXPECT_FALSE(store.WriteString("Key\n[Injected]", "n", "v"));
  // None of the refused writes may leave even an empty file behind.
  EXPECT_FALSE(fs::exists(UserFile()));
}

TEST_F(SettingsStoreTest, TheUserStoreFollowsTheConfigurationFolder) {
  ASSERT_TRUE(TSettingsStore::User().WriteString("K", "n", "first"));
  SetVariable("XDG_CONFIG_HOME", (Root() / "other").string());
  // The store works out its path on each use and must not answer with values from the earlier
  // file.
  EXPECT_FALSE(TSettingsStore::User().ReadString("K", "n").has_value());
  ASSERT_TRUE(TSettingsStore::User().WriteString("K", "n", "second"));
  EXPECT_TRUE(fs::exists(Root() / "other/Korvel/settings.ini"));
}

TEST_F(SettingsStoreTest, TheMachineStoreIsReadOnly) {
  const fs::path machineFile = Root() / "etc/settings.ini";
  const std::string content =
      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Foo.exe]\nPath=/opt/foo\n";
  test::WriteTextFile(machineFile, content);
  TSettingsStore::SetMachineStorePathForTesting(machineFile.string());
  TSettingsStore& machine = TSettingsStore::Machine();

  EXPECT_EQ(machine.ReadString("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\foo.EXE", "path"),
            "/opt/foo");
  EXPECT_TRUE(machine.KeyExists("SOFTWARE\\Microsoft"));
  EXPECT_FALSE(machine.WriteString("SOFTWARE\\New", "n", "v"));
  EXPECT_FALSE(machine.DeleteValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Foo.exe", "Path"));
  // Compares the full text, so even a rewrite that only changed the layout would be noticed.
  EXPECT_EQ(test::ReadTextFile(machineFile), content);
  // The stores are separate files.
  EXPECT_FALSE(TSettingsStore::User().KeyExists("SOFTWARE\\Microsoft"));
}

TEST_F(SettingsStoreTest, ConcurrentWritersLoseNoValue) {
  TSettingsStore& store = TSettingsStore::User();
  std::vector<std::thread> writers;
  // Four threads store 20 names each under one key, 80 in all. If reading, changing and rewriting
  // the file were not guarded as one step, a thread could overwrite what another had just added.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&store, t] {
      // The result is not checked inside the thread; a failed write shows up as a missing value in
      // the reads below.
      for (int i = 0; i < 20; ++i) store.WriteString("Load", std::to_string(t) + "-" + std::to_string(i), "v");
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(store.ReadString("Load", std::to_string(t) + "-" + std::to_string(i)), "v");
    }
  }
}

}  // namespace
}  // namespace korvel
