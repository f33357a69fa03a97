// Catalogue and feed downloads that ask the server whether the kept copy is still current.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "transfer/DownloadTask.h"
#include "transfer/EntityValidators.h"
#include "transfer/TProxyServer.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::HttpDate;
using test::ReadTextFile;
using test::WriteTextFile;

TEST(EntityValidators, OnlyPrintableBoundedTextIsSentBack) {
  // Exactly at the limit, and so still accepted; one more character is refused.
  const std::string longest(kMaxValidatorLength, 'a');
  // Surrounding blanks are trimmed, but a control character or a non-ASCII byte inside refuses the
  // whole value. A line break matters most, as it would begin another header in the request. The
  // explicit length of 5 keeps the embedded NUL, where a plain literal would end.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {" \"abc\" \t", "\"abc\""},
      {"W/\"weak\"", "W/\"weak\""},
      {"Mon, 14 Dec 2026 10:00:00 GMT", "Mon, 14 Dec 2026 10:00:00 GMT"},
      {longest, longest},
      {longest + "a", std::nullopt},
      {"", std::nullopt},
      {"\"a\"\r\nSet-Cookie: x", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {std::string("\"a\0b\"", 5), std::nullopt},
      {"\"a\x7f\"", std::nullopt},
      {"\"caf\xc3\xa9\"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(CleanValidator(value), expected) << value;
}

TEST(EntityValidators, HttpDatesAreReadInAllThreeFormsAndNothingElse) {
  constexpr std::time_t kSunday = 784111777;  // 6 November 1994, 08:49:37 UTC
  // The same instant in the three forms HTTP allows, including the two-digit year and the day
  // padded with a blank. The date in 2065 lies beyond a signed 32-bit count of seconds. A missing
  // zone, trailing text, hour 24 and day 0 are refused, not corrected.
  const std::pair<const char*, std::optional<std::time_t>> cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kSunday},
      {" Sun, 06 Nov 1994 08:49:37 GMT ", kSunday},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kSunday},
      {"Sun Nov  6 08:49:37 1994", kSunday},
      {"Thu, 01 Jan 2065 00:00:00 GMT", 2997993600},
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT, later", std::nullopt},
      {"Sun, 06 Nev 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:49:37 GMT", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseHttpDate(text), expected) << text;
}

TEST(EntityValidators, KeptOnlyWhenTheBodyWasLastWrittenSecondsBeforeItWasSent) {
  // A fixed instant; every date in the table is relative to it, so the clock does not affect the
  // outcome.
  const std::time_t sent = 1797000000;
  // What counts is Date minus Last-Modified, which must reach kValidatorSafetySeconds. An ETag
  // alone is not enough: if either date is missing or unreadable, the gap is unknown and nothing
  // is kept.
  const struct {
    const char* what;
    std::string etag;
    std::string lastModified;
    std::string date;
    bool kept;
  } cases[] = {
      {"written two seconds before", "\"e\"", HttpDate(sent - kValidatorSafetySeconds),
       HttpDate(sent), true},
      {"written long before, no ETag", "", HttpDate(sent - 3600), HttpDate(sent), true},
      {"written the second before", "\"e\"", HttpDate(sent - 1), HttpDate(sent), false},
      {"written the same second", "\"e\"", HttpDate(sent), HttpDate(sent), false},
      {"written after it was sent", "\"e\"", HttpDate(sent + 60), HttpDate(sent), false},
      {"no Date", "\"e\"", HttpDate(sent - 3600), "", false},
      {"no Last-Modified", "\"e\"", "", HttpDate(sent), false},
      {"unreadable Last-Modified", "\"e\"", "yesterday", HttpDate(sent), false},
  };
  for (const auto& c : cases) {
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments.
    EXPECT_EQ((TEntityValidators{c.etag, c.lastModified, c.date}.SafeToKeep()), c.kept) << c.what;
  }
}

// A weak ETag does not promise identical bytes, so joining a range to an earlier part cannot rest
// on it. Last-Modified takes its place, passed on as text without being parsed; with neither, the
// result is empty.
TEST(EntityValidators, OnlyAStrongETagOrADateCanContinueARange) {
  EXPECT_EQ((TEntityValidators{"\"s\"", "date", ""}.RangeValidator()), "\"s\"");
  EXPECT_EQ((TEntityValidators{"W/\"w\"", "date", ""}.RangeValidator()), "date");
  EXPECT_EQ((TEntityValidators{"W/\"w\"", "", ""}.RangeValidator()), "");
}

// One document with an ETag that answers If-None-Match with 304, and records what it was asked.
class ConditionalRequestTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) SetVariable(name, std::nullopt);
    TProxyServer::ResetInstanceForTesting();
    server.Server.Get("/updater/KorvelApps.xml",
                      [this](const httplib::Request& request, httplib::Response& response) {
                        // The handler runs on a server thread while the test changes the answers
                        // from its own, so both sides take this mutex.
                        std::lock_guard lock(m_mutex);
                        // Recorded before any branch, so failed requests count as well. An absent
                        // header reads as an empty string.
                        m_asked.push_back(request.get_header_value("If-None-Match"));
                        if (m_status != 200) {
                          response.status = m_status;
                          return;
                        }
                        response.set_header("ETag", m_etag);
                        // Both dates come from one reading of the clock, so their distance is
                        // exactly m_writtenSecondsAgo even when a second passes in between.
                        const std::time_t now = std::time(nullptr);
                        response.set_header("Date", HttpDate(now));
                        response.set_header("Last-Modified", HttpDate(now - m_writtenSecondsAgo));
                        if (request.get_header_value("If-None-Match") == m_etag) {
                          response.status = 304;
                          ++m_confirmed;
                          return;
                        }
                        // Reached after the validators are set, so a broken transfer carries
                        // headers that would otherwise be worth recording.
                        if (m_cut) {
                          // Announces more than it sends: the transfer breaks off.
                          response.set_content_provider(
                              m_body.size() * 2, "text/xml",
                              [body = m_body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                sink.write(body.data(), body.size());
                                // Returning false ends the transfer after half of the announced
                                // length: for "<newer/>" 8 of 16 bytes are sent.
                                return false;
                              });
                          return;
                        }
                        response.set_content(m_body, "text/xml");
                      });
    // One request per connection, so each download has to connect anew.
    server.Server.set_keep_alive_max_count(1);
    server.Start();
    credentials.ServerAddress = server.Url("/updater/");
    fs::create_directories(Target().parent_path());
  }

  void Publish(const std::string& body, const std::string& etag) {
    // Body and ETag change under one lock, so no request sees the new text with the old tag.
    std::lock_guard lock(m_mutex);
    m_body = body;
    m_etag = etag;
  }
  // How long before each answer the document was last written, as its Last-Modified says.
  void WrittenSecondsAgo(int seconds) {
    std::lock_guard lock(m_mutex);
    m_writtenSecondsAgo = seconds;
  }
  void Answer(int status, bool cut = false) {
    std::lock_guard lock(m_mutex);
    m_status = status;
    m_cut = cut;
  }
  // How many requests the server answered with 304.
  int Confirmed() {
    std::lock_guard lock(m_mutex);
    return m_confirmed;
  }
  // The If-None-Match of the last request ("" when none was sent).
  std::string LastAsked() {
    std::lock_guard lock(m_mutex);
    // The placeholder keeps "nothing was requested" apart from a request sent without a condition.
    return m_asked.empty() ? "(no request)" : m_asked.back();
  }

  fs::path Target() const { return Root() / "data" / "KorvelApps.xml"; }
  // Each call asks conditionally where it can. The result is kDownloadFetched for a 304 too, so
  // tests tell the two apart through Confirmed() and LastAsked().
  int Download() {
    TTransferReuse reuse;
    reuse.Conditional = true;
    return DownloadToFile(lock, credentials, "KorvelApps.xml", Target().string(), &client,
                          kDataFileCapBytes, reuse);
  }

  test::TestHttpServer server;
  TCredentials credentials;
  THttpClient client;
  // Handed to DownloadToFile. It is unrelated to m_mutex, and the server handler's local of the
  // same name hides it there.
  std::recursive_mutex lock;

 private:
  std::mutex m_mutex;
  std::string m_body;
  std::string m_etag;
  // Old enough by default for the validators to be kept.
  int m_writtenSecondsAgo = 60;
  int m_status = 200;
  bool m_cut = false;
  int m_confirmed = 0;
  std::vector<std::string> m_asked;
};

TEST_F(ConditionalRequestTest, AnUnchangedCopyIsConfirmedAndAChangedOneReplaced) {
  Publish("<first/>", "\"v1\"");
  ASSERT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(LastAsked(), "");

  // The server answers 304, yet the caller sees an ordinary success and the file stays as it was.
  ASSERT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(LastAsked(), "\"v1\"");
  EXPECT_EQ(Confirmed(), 1);
  EXPECT_EQ(ReadTextFile(Target()), "<first/>");

  Publish("<second/>", "\"v2\"");
  ASSERT_EQ(Download(), kDownloadFetched);
  // The request still carries the tag of the old copy. It no longer matches, so the whole new body
  // arrives and the count of confirmations stays at 1.
  EXPECT_EQ(LastAsked(), "\"v1\"");
  EXPECT_EQ(Confirmed(), 1);
  EXPECT_EQ(ReadTextFile(Target()), "<second/>");

  ASSERT_EQ(Download(), kDownloadFetched);
  // The record was renewed together with the copy.
  EXPECT_EQ(LastAsked(), "\"v2\"");
  EXPECT_EQ(Confirmed(), 2);
  EXPECT_EQ(ReadTextFile(Target()), "<second/>");
}

// The document may be rewritten within the second it was last written in, keeping its
// Last-Modified (and an ETag made of it): the client does not rely on them until that is past.
TEST_F(ConditionalRequestTest, ABodyWrittenJustBeforeItWasSentIsFetchedWholeNextTime) {
  Publish("<first/>", "\"same\"");
  WrittenSecondsAgo(0);
  ASSERT_EQ(Download(), kDownloadFetched);
  EXPECT_FALSE(fs::exists(CachedValidatorsPath(Target().string())));

  // New text under the old tag: had the client sent that tag, the server would have answered 304
  // and "<first/>" would have stayed.
  Publish("<again/>", "\"same\"");
  ASSERT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(LastAsked(), "");
  EXPECT_EQ(ReadTextFile(Target()), "<again/>");

  // Once its second has passed, the copy is asked about again.
  WrittenSecondsAgo(kValidatorSafetySeconds);
  // The first download still goes out without a condition, as no record exists yet, but it writes
  // one; the second download uses it.
  ASSERT_EQ(Download(), kDownloadFetched);
  ASSERT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(LastAsked(), "\"same\"");
  EXPECT_EQ(Confirmed(), 1);
}

// A failure ends as it would without the condition: no copy that could pass for the current one.
TEST_F(ConditionalRequestTest, AFailedRequestLeavesNoCopyAndNoRecord) {
  struct Case {
    const char* name;
    int status;
    bool cut;
    int expected;
  } cases[] = {
      {"not found", 404, false, kDownloadNotFetched},
      {"server error", 500, false, kDownloadOtherFailure},
      {"body cut off", 200, true, kDownloadOtherFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round left the server failing, so it must work again before a good copy can be
    // fetched.
    Answer(200);
    Publish("<kept/>", "\"kept\"");
    ASSERT_EQ(Download(), kDownloadFetched);
    // The tag has to change, or the cut case would be answered with 304 before any body was sent.
    Publish("<newer/>", "\"newer\"");
    Answer(c.status, c.cut);
    EXPECT_EQ(Download(), c.expected);
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_FALSE(fs::exists(CachedValidatorsPath(Target().string())));
  }
}

TEST_F(ConditionalRequestTest, ARecordCountsOnlyForTheVeryCopyItWasWrittenFor) {
  Publish("<first/>", "\"v1\"");
  ASSERT_EQ(Download(), kDownloadFetched);
  ASSERT_TRUE(fs::exists(CachedValidatorsPath(Target().string())));

  // A copy gone: the record alone must not make a 304 count as the copy.
  fs::remove(Target());
  ASSERT_EQ(Download(), kDownloadFetched);
  // Without a condition the server must send the whole document, which brings the missing file
  // back.
  EXPECT_EQ(LastAsked(), "");
  EXPECT_EQ(ReadTextFile(Target()), "<first/>");

  // A copy put back from elsewhere (a backup): not the one the server validated.
  WriteTextFile(Target(), "<restored/>");
  ASSERT_EQ(Download(), kDownloadFetched);
  // The record from the last download still exists, but the file is no longer the one it
  // describes, so it is not used.
  EXPECT_EQ(LastAsked(), "");
  EXPECT_EQ(ReadTextFile(Target()), "<first/>");

  // The same copy from another server.
  ASSERT_EQ(Download(), kDownloadFetched);
  // Shows first that the record is in use again, so the missing condition below can only come from
  // the changed address.
  EXPECT_EQ(LastAsked(), "\"v1\"");
  // The added slash is enough to make this a different server address, although the same document
  // is still fetched.
  credentials.ServerAddress = server.Url("/updater//");
  ASSERT_EQ(Download(), kDownloadFetched);
  EXPECT_EQ(LastAsked(), "");
}

}  // namespace
}  // namespace korvel
