// Interrupted downloads continued with Range and If-Range against an in-process server that
// counts what it sends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "transfer/PartFiles.h"
#include "transfer/THttpClient.h"
#include "transfer/TResumablePart.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

// The size the resume must show its saving on; the cases around it need far less.
constexpr std::size_t kBodySize = 64u << 20;
constexpr std::size_t kSmallBodySize = 2u << 20;
constexpr std::size_t kChunk = 256u << 10;

std::string Body(unsigned seed, std::size_t size = kSmallBodySize) {
  std::string body(size, '\0');
  std::mt19937_64 random(seed);
  for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
    const std::uint64_t value = random();
    std::memcpy(body.data() + i, &value, 8);
  }
  return body;
}

// How the server answers a request that asks for a range.
enum class RangeAnswer {
  Serve,           // 206 with the range, when If-Range matches; else 200 with the whole body
  Ignore,          // 200 with the whole body, as a server without range support does
  NotSatisfiable,  // 416
  WrongStart,      // 206 with a range that starts elsewhere than asked
  EarlierStart,    // 206 running to the end, but from a few bytes before the asked offset
};

// One file with an ETag, optionally cut off half-way on its next whole-body answer.
class RangeServer {
 public:
  explicit RangeServer(std::string body) : m_body(std::move(body)) {
    server.Server.Get("/file", [this](const httplib::Request& request,
                                      httplib::Response& response) { Answer(request, response); });
    // A cut-off body must end its connection at once, not when the idle connection times out.
    server.Server.set_keep_alive_max_count(1);
    server.Start();
  }

  void CutNextWholeBody() { m_cutNext = true; }
  void Replace(std::string body, std::string etag) {
    std::lock_guard lock(m_mutex);
    m_body = std::move(body);
    m_etag = std::move(etag);
  }
  void SetRangeAnswer(RangeAnswer answer) { m_rangeAnswer = answer; }
  void SendValidator(bool send) { m_sendValidator = send; }
  std::uint64_t BytesSent() const { return m_bytesSent; }
  // The count once at least `expected` bytes are in it (or after a few seconds): a chunk is
  // counted after the library has written it, so the client can be done a moment before.
  std::uint64_t BytesSentOnceAtLeast(std::uint64_t expected) const {
    for (int wait = 0; m_bytesSent < expected && wait < 500; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_bytesSent;
  }
  void ResetBytesSent() { m_bytesSent = 0; }
  std::vector<std::string> RangesAsked() {
    std::lock_guard lock(m_mutex);
    return m_rangesAsked;
  }
  std::string Url() const { return server.Url("/file"); }
  std::size_t Size() {
    std::lock_guard lock(m_mutex);
    return m_body.size();
  }

  test::TestHttpServer server;

 private:
  void Answer(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(m_mutex);
    m_rangesAsked.push_back(request.get_header_value("Range"));
    if (m_sendValidator) response.set_header("ETag", m_etag);
    const bool asksRange = request.has_header("Range");
    const bool rangeFits = request.get_header_value("If-Range") == m_etag;
    if (asksRange && m_rangeAnswer == RangeAnswer::NotSatisfiable) {
      response.status = 416;
      return;
    }
    if (asksRange && m_rangeAnswer == RangeAnswer::WrongStart) {
      response.status = 206;
      response.set_header("Content-Range", "bytes 0-9/" + std::to_string(m_body.size()));
      response.set_content(m_body.substr(0, 10), "application/octet-stream");
      return;
    }
    if (asksRange && m_rangeAnswer == RangeAnswer::EarlierStart) {
      // "bytes=<from>-": a well-formed range to the body's end, only not at our offset.
      const std::size_t asked = std::stoul(request.get_header_value("Range").substr(6));
      const std::size_t from = asked > 1000 ? asked - 1000 : 0;
      response.status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                               std::to_string(m_body.size() - 1) + "/" +
                                               std::to_string(m_body.size()));
      // In chunks, so that the library does not cut the body to the asked range itself.
      auto rest = std::make_shared<std::string>(m_body.substr(from));
      response.set_chunked_content_provider(
          "application/octet-stream", [this, rest](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= rest->size()) {
              sink.done();
              return true;
            }
            return Send(*rest, offset, rest->size() - offset, rest->size(), sink);
          });
      return;
    }
    if (asksRange && m_rangeAnswer == RangeAnswer::Serve && rangeFits) {
      // The library applies the asked range itself to a provider of known length (206).
      auto body = std::make_shared<std::string>(m_body);
      response.set_content_provider(
          body->size(), "application/octet-stream",
          [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return Send(*body, offset, length, body->size(), sink);
          });
      return;
    }
    // A whole body; sent in chunks, so the library cannot narrow it to the asked range.
    auto body = std::make_shared<std::string>(m_body);
    const std::size_t stop = m_cutNext.exchange(false) ? body->size() / 2 : body->size();
    response.status = 200;
    response.set_chunked_content_provider(
        "application/octet-stream",
        [this, body, stop](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= stop) {
            // Cut off: the connection ends before the last chunk that would close the body.
            if (stop < body->size()) return false;
            sink.done();
            return true;
          }
          return Send(*body, offset, std::min(kChunk, stop - offset), stop, sink);
        });
  }

  bool Send(const std::string& body, std::size_t offset, std::size_t length, std::size_t stop,
            httplib::DataSink& sink) {
    const std::size_t count = std::min({length, kChunk, stop - offset});
    if (!sink.write(body.data() + offset, count)) return false;
    m_bytesSent += count;
    return true;
  }

  std::mutex m_mutex;
  std::string m_body;
  std::string m_etag = "\"first\"";
  std::vector<std::string> m_rangesAsked;
  std::atomic<bool> m_cutNext{false};
  std::atomic<RangeAnswer> m_rangeAnswer{RangeAnswer::Serve};
  std::atomic<bool> m_sendValidator{true};
  std::atomic<std::uint64_t> m_bytesSent{0};
};

class ResumableDownloadTest : public test::HermeticTest {
 protected:
  void SetUp() override {
    fs::create_directories(Folder());
    for (const char* name : {"http_proxy", "HTTP_PROXY"}) SetVariable(name, std::nullopt);
  }
  fs::path Folder() const { return Root() / "cache"; }
  fs::path Target() const { return Folder() / "big.binABCDEF.PUT"; }
  fs::path Part() const { return Folder() / ".korvel-resume.big.binABCDEF.PUT.part"; }
  fs::path Validator() const { return Folder() / ".korvel-resume.big.binABCDEF.PUT.validator"; }

  THttpOutcome Get(RangeServer& server) {
    TTransferReuse reuse;
    reuse.Resume = true;
    return client.GetToFile(server.Url(), Target().string(), THttpRoute{}, server.Size(), reuse);
  }

  // The first attempt, cut off half-way: nothing at the target, the part kept with its validator.
  void Interrupt(RangeServer& server) {
    server.CutNextWholeBody();
    const THttpOutcome first = Get(server);
    ASSERT_NE(first.CurlCode, 0);
    ASSERT_FALSE(first.Saved);
    ASSERT_FALSE(fs::exists(Target()));
    ASSERT_TRUE(fs::exists(Part()));
    ASSERT_GT(fs::file_size(Part()), 0u);
    ASSERT_LT(fs::file_size(Part()), server.Size());
    ASSERT_EQ(test::ReadTextFile(Validator()), "\"first\"");
  }

  THttpClient client;
};

TEST_F(ResumableDownloadTest, AnInterruptedBodyIsContinuedFromWhereItStopped) {
  const std::string body = Body(1, kBodySize);
  RangeServer server(body);
  ASSERT_NO_FATAL_FAILURE(Interrupt(server));
  const std::uint64_t kept = fs::file_size(Part());
  server.ResetBytesSent();

  const THttpOutcome second = Get(server);
  ASSERT_TRUE(second.Saved) << second.CurlCode << " " << second.Status;
  EXPECT_EQ(second.Status, 206);
  EXPECT_EQ(second.ResumedFrom, kept);
  // Only the missing half crossed the wire the second time.
  EXPECT_EQ(server.BytesSentOnceAtLeast(kBodySize - kept), kBodySize - kept);
  EXPECT_NEAR(static_cast<double>(server.BytesSent()) / kBodySize, 0.5, 0.05);
  EXPECT_EQ(server.RangesAsked().back(), "bytes=" + std::to_string(kept) + "-");
  EXPECT_TRUE(test::ReadTextFile(Target()) == body);
  EXPECT_FALSE(fs::exists(Part()));
  EXPECT_FALSE(fs::exists(Validator()));
}

TEST_F(ResumableDownloadTest, AServerThatWillNotContinueStillEndsWithTheWholeCurrentFile) {
  struct Case {
    const char* name;
    RangeAnswer answer;
    bool fileChanged;
    int requests;  // of the second attempt
  } cases[] = {
      {"range ignored", RangeAnswer::Ignore, false, 1},
      {"file changed (If-Range mismatch)", RangeAnswer::Serve, true, 1},
      {"range not satisfiable", RangeAnswer::NotSatisfiable, false, 2},
      {"range elsewhere", RangeAnswer::WrongStart, false, 2},
      {"range to the end from an earlier offset", RangeAnswer::EarlierStart, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Target());
    RangeServer server(Body(2));
    ASSERT_NO_FATAL_FAILURE(Interrupt(server));
    const std::string expected = c.fileChanged ? Body(3) : Body(2);
    if (c.fileChanged) server.Replace(expected, "\"second\"");
    server.SetRangeAnswer(c.answer);
    const std::size_t before = server.RangesAsked().size();

    const THttpOutcome second = Get(server);
    ASSERT_TRUE(second.Saved) << second.CurlCode << " " << second.Status;
    EXPECT_EQ(second.Status, 200);
    EXPECT_EQ(second.ResumedFrom, 0u);
    EXPECT_EQ(server.RangesAsked().size() - before, static_cast<std::size_t>(c.requests));
    EXPECT_TRUE(test::ReadTextFile(Target()) == expected);
    EXPECT_FALSE(fs::exists(Part()));
    EXPECT_FALSE(fs::exists(Validator()));
  }
}

TEST_F(ResumableDownloadTest, APartThatCannotBeContinuedIsNotAskedFor) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& part, const fs::path& validator)> spoil;
  } cases[] = {
      {"older than seven days",
       [](const fs::path& part, const fs::path&) {
         struct timespec times[2] = {};
         ::clock_gettime(CLOCK_REALTIME, &times[0]);
         times[0].tv_sec -= 8 * 24 * 3600;
         times[1] = times[0];
         ASSERT_EQ(::utimensat(AT_FDCWD, part.c_str(), times, 0), 0);
       }},
      {"larger than the listed size",
       [](const fs::path& part, const fs::path&) { fs::resize_file(part, kSmallBodySize + 1); }},
      {"without a validator",
       [](const fs::path&, const fs::path& validator) { fs::remove(validator); }},
      {"validator with a line break",
       [](const fs::path&, const fs::path& validator) {
         test::WriteTextFile(validator, "\"a\"\r\nX-Evil: 1");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Target());
    const std::string body = Body(4);
    RangeServer server(body);
    ASSERT_NO_FATAL_FAILURE(Interrupt(server));
    c.spoil(Part(), Validator());
    server.ResetBytesSent();

    const THttpOutcome second = Get(server);
    ASSERT_TRUE(second.Saved) << second.CurlCode << " " << second.Status;
    EXPECT_EQ(server.RangesAsked().back(), "");
    EXPECT_EQ(server.BytesSentOnceAtLeast(body.size()), body.size());
    EXPECT_TRUE(test::ReadTextFile(Target()) == body);
    EXPECT_FALSE(fs::exists(Part()));
  }
}

TEST_F(ResumableDownloadTest, ABodyWithoutValidatorLeavesNothingToContinue) {
  RangeServer server(Body(5));
  server.SendValidator(false);
  server.CutNextWholeBody();
  EXPECT_FALSE(Get(server).Saved);
  EXPECT_FALSE(fs::exists(Part()));
  EXPECT_FALSE(fs::exists(Validator()));
}

TEST_F(ResumableDownloadTest, APartOfAnotherLiveTransferIsLeftAlone) {
  const std::string body = Body(6);
  RangeServer server(body);
  ASSERT_NO_FATAL_FAILURE(Interrupt(server));
  const std::uint64_t kept = fs::file_size(Part());
  TResumablePart holder;
  ASSERT_TRUE(holder.Open(Target().string(), body.size()));

  const THttpOutcome other = Get(server);
  ASSERT_TRUE(other.Saved);
  EXPECT_EQ(other.ResumedFrom, 0u);
  EXPECT_TRUE(test::ReadTextFile(Target()) == body);
  EXPECT_EQ(fs::file_size(Part()), kept);
}

// A part someone hard-linked to a name of theirs would let a download write into their file.
TEST_F(ResumableDownloadTest, APartWithASecondNameIsNeitherContinuedNorWrittenThrough) {
  const std::string body = Body(8);
  RangeServer server(body);
  ASSERT_NO_FATAL_FAILURE(Interrupt(server));
  const fs::path other = Root() / "someone-elses-file";
  fs::create_hard_link(Part(), other);
  const std::string otherBefore = test::ReadTextFile(other);
  server.ResetBytesSent();

  const THttpOutcome second = Get(server);
  ASSERT_TRUE(second.Saved) << second.CurlCode << " " << second.Status;
  EXPECT_EQ(second.ResumedFrom, 0u);
  EXPECT_EQ(server.RangesAsked().back(), "");
  EXPECT_EQ(server.BytesSentOnceAtLeast(body.size()), body.size());
  EXPECT_TRUE(test::ReadTextFile(Target()) == body);
  EXPECT_TRUE(test::ReadTextFile(other) == otherBefore);
  EXPECT_FALSE(fs::equivalent(Target(), other));
}

TEST_F(ResumableDownloadTest, TheSweepRemovesOnlyPartsTooOldToResume) {
  RangeServer server(Body(7));
  ASSERT_NO_FATAL_FAILURE(Interrupt(server));
  EXPECT_EQ(RemoveStalePartFiles(Folder().string()), 0);
  EXPECT_TRUE(fs::exists(Part()));

  struct timespec times[2] = {};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 8 * 24 * 3600;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, Part().c_str(), times, 0), 0);
  EXPECT_EQ(RemoveStalePartFiles(Folder().string()), 1);
  EXPECT_FALSE(fs::exists(Part()));
  EXPECT_FALSE(fs::exists(Validator()));
}

}  // namespace
}  // namespace korvel
