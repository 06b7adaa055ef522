// The scoreboard client: its pieces, its requests byte for byte against a
// recording loopback server, the synchronisation against scripted and hostile
// servers, and a whole round against the reference server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/stream.h"
#include "program/game_recording.h"
#include "scores/scoreboard.h"
#include "support/file_faults.h"
#include "support/score_fixture.h"
#include "world/game_state.h"

namespace score_test {
namespace {

using Clock = std::chrono::steady_clock;

// A loopback server that takes connections one after another, records each
// request and lets a handler answer it (or misbehave).
class FakeServer {
 public:
  using Handler = std::function<void(int fd, int connection, const std::string& request)>;

  // The address is zeroed, so port 0 is bound and the system picks a free loopback port, which is
  // read back with getsockname; the serving thread starts only after port_ is known.
  explicit FakeServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // Setting stop ends the Serve loop within one 50 ms poll; a handler that loops must check stop
  // itself, or join waits for it.
  ~FakeServer() {
    stop = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Returns a copy taken under the lock, since the serving thread appends to the list.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m_);
    return requests_;
  }
  // Public, so handlers can poll it and tests can end a looping handler before the destructor
  // runs.
  std::atomic<bool> stop{false};

 private:
  void Serve() {
    // Connections are handled one at a time on this thread: the next accept waits until the
    // handler has answered and the socket is closed. n numbers the accepted connections from 0.
    for (int n = 0; !stop; ++n) {
      pollfd p{listener_, POLLIN, 0};
      // A poll timeout or error takes back the increment, so n counts only accepted connections.
      if (::poll(&p, 1, 50) <= 0) {
        --n;
        continue;
      }
      const int fd = ::accept(listener_, nullptr, nullptr);
      // A failed accept ends serving.
      if (fd < 0) return;
      // The request is recorded before the handler runs, so it is kept even when the handler never
      // answers.
      const std::string request = ReadRequest(fd);
      {
        std::lock_guard<std::mutex> lock(m_);
        requests_.push_back(request);
      }
      handler_(fd, n, request);
      ::close(fd);
    }
  }
  // Every request of the protocol ends with CR LF, LF, CR LF; a recording's
  // upload ends where its Content-Length says.
  static bool Whole(const std::string& got) {
    if (got.size() >= 5 && got.compare(got.size() - 5, 5, "\r\n\n\r\n") == 0) return true;
    const std::size_t body = got.find("\r\n\r\n");
    // Otherwise the request is whole once the bytes after the blank line reach the Content-Length
    // value, whose digits stoul reads up to the CR: with "Content-Length: 4", four body bytes are
    // enough.
    const std::size_t length = got.find("Content-Length: ");
    return body != std::string::npos && length != std::string::npos && length < body &&
           got.size() - (body + 4) >= std::stoul(got.substr(length + 16));
  }
  // Reads one byte at a time, so nothing past the request is taken; it gives up after 5 seconds,
  // on a poll error or when recv gets no byte, and returns what it has.
  std::string ReadRequest(int fd) {
    std::string got;
    char c;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!Whole(got)) {
      pollfd p{fd, POLLIN, 0};
      if (Clock::now() > until || ::poll(&p, 1, 100) < 0) break;
      // No data within 100 ms, so the loop goes round to check the deadline again.
      if (p.revents == 0) continue;
      if (::recv(fd, &c, 1, 0) != 1) break;
      got.push_back(c);
    }
    return got;
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex m_;
  std::vector<std::string> requests_;
};

// MSG_NOSIGNAL keeps a send to a peer that has gone from raising SIGPIPE; the result is ignored,
// so a failed send passes silently.
void Send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// A reply as a web server would send it around the scoreboard's text.
std::string Http(const std::string& text) { return std::string("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n") + text; }

constexpr int kKeyN = 'N';

class Scoreboard : public ScoresTest {
 protected:
  void SetUp() override {
    ScoresTest::SetUp();
    // Clears remoteList, so rows from a previous test cannot be taken for this one's.
    for (RemoteRow& row : remoteList) row = {};
    // Short connect and read limits (1000 and 1500) keep the hostile-server cases quick; TearDown
    // puts the defaults back.
    SetNetworkLimits(1000, 1500);
  }
  void TearDown() override {
    SetNetworkLimits(kConnectLimitMs, kReadLimitMs);
    // Restores the default scoreboard address that Use changed, so the next test starts from it.
    scoreboardHost = std::string(kDefaultScoreboardHost);
    scoreboardPort = kDefaultScoreboardPort;
    ScoresTest::TearDown();
  }
  void Use(const FakeServer& server) { ASSERT_TRUE(SetScoreboardAddress(std::string("127.0.0.1:") + std::to_string(server.port()))); }
  // Runs a sync, answering N at every retry prompt; returns its standard output.
  std::string Sync() {
    // N is pressed on every frame, answering no at each retry prompt, so a failed request ends the
    // sync instead of retrying.
    testing::internal::CaptureStdout();
    RunFrames([] { SyncOnlineScores(); },
              [&](int) {
                platform.PushEvent({InputEventType::KeyDown, kKeyN});
                platform.PushEvent({InputEventType::KeyUp, kKeyN});
              });
    return testing::internal::GetCapturedStdout();
  }
  // Overlapping occurrences count too, since the search resumes one character past each hit.
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // A server list of n lines, best first.
  static std::string List(int n, int best = 50000) {
    // After the "bof" marker, line i is "P<i>,05,<best - 100 * i>": List(3) gives P0 at 50000, P1
    // at 49900 and P2 at 49800.
    std::string list = "bof\n";
    for (int i = 0; i < n; ++i) list += std::string("P") + std::to_string(i) + ",05," + std::to_string(best - 100 * i) + "\n";
    return list;
  }
};

TEST(ScoreboardPieces, TheChallengeTheStatusAndTheListLines) {
  struct Solution {
    // q is the challenge and s the solution SolveChallenge must return; the cases include a
    // negative challenge and the largest 32-bit value.
    std::int32_t q, s;
  } solutions[] = {{0, 3022492}, {-604513, -73}, {429000000, -2146944804}, {2147483647, -2144461161}};
  for (const Solution& c : solutions) EXPECT_EQ(SolveChallenge(c.q), c.s) << c.q;

  for (const char* code : {"1", "10", "5", "", "0", "4999"}) EXPECT_TRUE(StatusAccepted(code)) << code;
  for (const char* code : {"50", "6", "9", "51", "7"}) EXPECT_FALSE(StatusAccepted(code)) << code;

  // A line splits at commas into name, level and score. Level "7" becomes "07", "**" is accepted,
  // and "31" and "00" are refused; a score that is empty, holds a letter or has 8 digits is
  // refused. The name keeps its case, is cut to 20 characters and padded with dots, and a record
  // made from a row ends with flag '0'.
  struct Line {
    const char* text;
    const char* record;  // null: skipped
  } lines[] = {
      {"ABC,**,1234", "ABC.................**00012340"},
      {"JO ANN..............,07,48150", "JO ANN..............0700481500"},
      {"low case,7,9", "low case............070000009" "0"},
      {"NOCOMMA 12", nullptr},
      {"ONE,COMMA", nullptr},
      {"X,31,100", nullptr},
      {"X,00,100", nullptr},
      {"X,05,12a", nullptr},
      {"X,05,12345678", nullptr},
      {"X,05,", nullptr},
      {"ABCDEFGHIJKLMNOPQRSTUVW,05,100", "ABCDEFGHIJKLMNOPQRST0500001000"},  // cut to 20 characters
      {"A,B,C,D", nullptr},                          // the score is "C,D"
  };
  for (const Line& c : lines) {
    RemoteRow row;
    const bool ok = ParseListLine(c.text, row);
    EXPECT_EQ(ok, c.record != nullptr) << c.text;
    // The record is compared only when the line was accepted.
    if (ok && c.record != nullptr) {
      EXPECT_EQ(RecordFromRow(row), c.record) << c.text;
    }
  }

  // Without a port the address takes 80, and an IPv6 host needs brackets before its port; an
  // empty, zero or over-65535 port, a bare "::1", a space and an empty text are all refused.
  struct Address {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } addresses[] = {{"scores.example.org", true, "scores.example.org", 80},
                   {"127.0.0.1:8080", true, "127.0.0.1", 8080},
                   {"[::1]:81", true, "::1", 81},
                   {"host:", false, "", 0},
                   {"host:0", false, "", 0},
                   {"host:65536", false, "", 0},
                   {"::1", false, "", 0},
                   {"a b", false, "", 0},
                   {"", false, "", 0}};
  for (const Address& c : addresses) {
    std::string host;
    int port = 0;
    EXPECT_EQ(ParseScoreboardAddress(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

TEST_F(Scoreboard, TheThreeRequestsGoOutByteForByte) {
  // The handler answers by the script named in the request; any other request gets no answer.
  FakeServer server([](int fd, int, const std::string& request) {
    // The challenge reply gives record id ID123 and challenge 429000000, whose solution
    // -2146944804, from the solutions table above, appears in the post body below.
    if (request.find("challenge.php") != std::string::npos) Send(fd, Http("bof\nID123\n429000000\n"));
    if (request.find("updateScores.php") != std::string::npos) Send(fd, Http("bof\n1\n"));
    // The line before the "bof" marker is not taken as a row, and CR LF line ends are reduced to
    // their text.
    if (request.find("getScores.php") != std::string::npos) Send(fd, Http("notes\r\nbof\r\nABC,**,1234\r\n"));
  });
  Use(server);
  // PostScore(0) posts this online entry 0; in the body its name is padded with dots to 20
  // characters, and its score has no leading zeros.
  const std::string entry = Plain("JO ANN", "**", 48150, '1');
  SetOnlineRecord(0, entry);
  EXPECT_EQ(FetchRemoteScores(1), REQUEST_DONE);
  EXPECT_EQ(remoteList[0].name, "ABC");
  EXPECT_EQ(remoteList[0].level, "**");
  EXPECT_EQ(remoteList[0].score, "1234") << "carriage returns dropped";
  testing::internal::CaptureStdout();
  int posted = -1;
  RunFrames([&] { posted = PostScore(0); }, [](int) {});
  EXPECT_EQ(posted, REQUEST_DONE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "returned: >1<\n");
  EXPECT_GE(screens.size(), 50u) << "an accepted post shows its screen for a second too";

  // Requests name the full URL, so the expected lines are built from the server's port.
  const std::string url = std::string("http://127.0.0.1:") + std::to_string(server.port());
  const std::string body = "recID=ID123&solution=-2146944804&name=JO ANN..............&level=**&score=48150";
  // The GETs end with CR LF, LF, CR LF; the POST's Content-Length counts those five trailing bytes
  // along with the body, hence body.size() + 5. The order is the list fetch, then the challenge,
  // then the post.
  const std::vector<std::string> expected = {
      "GET " + url + "/zorbex/getScores.php HTTP/1.0\r\n\n\r\n",
      "GET " + url + "/zorbex/challenge.php HTTP/1.0\r\n\n\r\n",
      "POST " + url + "/zorbex/updateScores.php HTTP/1.0\r\nHost: Quillfen\r\nContent-Length: " +
          std::to_string(body.size() + 5) + "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body +
          "\r\n\n\r\n",
  };
  EXPECT_EQ(server.Requests(), expected);
}

TEST_F(Scoreboard, WithNothingToPostASyncTakesTheServersListAndKeepsTheRowsItDoesNotReach) {
  // Every request gets the three-row list.
  FakeServer server([](int fd, int, const std::string&) { Send(fd, Http(List(3))); });
  Use(server);
  const std::string out = Sync();
  // With no entry flagged for upload there is no challenge and no post, only the two list
  // requests.
  ASSERT_EQ(server.Requests().size(), 2u) << "the list, twice, and no post";
  EXPECT_EQ(OnlineRecord(0), Plain("P0", "05", 50000, '0'));
  EXPECT_EQ(OnlineRecord(2), Plain("P2", "05", 49800, '0'));
  // Rows past the end of the server's list keep what they held before.
  EXPECT_EQ(OnlineRecord(3), Plain("", "01", 9700, '0')) << "a default row the short list did not reach";
  EXPECT_EQ(Count(out, "SAVING SCORES TO DISK!!!\n"), 1);
  // onlinePlacement equal to kOnlineEntries means no row is marked as the player's.
  EXPECT_EQ(onlinePlacement, kOnlineEntries);
  // The file holds what memory holds.
  SetDefaultScoreTables();
  LoadScoreFile();
  EXPECT_EQ(OnlineRecord(2), Plain("P2", "05", 49800, '0'));
}

// A refused entry is tried again six times, each rejection saying how many
// tries follow; given up, it keeps its place and its upload mark after the
// second download, in memory and in the file, for the next sync to try again.
// So does an entry whose post failed and the player did not retry.
TEST_F(Scoreboard, AcceptedRejectedAndFailedPostsAndTheEndOfTheRetryBudget) {
  struct Case {
    const char* code;  // the post's status; null: the post's connection is closed at once
    int posts;
    // kept says whether the entry stays at its place with flag '1' after the sync, rather than
    // being replaced by the server's list.
    bool kept;
  } cases[] = {{"10", 1, false}, {"5", 1, false}, {"50", 7, true}, {"9", 7, true}, {nullptr, 0, true}};
  const std::string mine = Plain("MINE", "12", 499950, '1');  // between the server's rows 0 (500000) and 1 (499900)
  for (const Case& c : cases) {
    const std::string code = c.code != nullptr ? c.code : "";
    const std::string tag = c.code != nullptr ? code : "no post";
    FakeServer server([code](int fd, int, const std::string& request) {
      if (request.find("getScores") != std::string::npos) Send(fd, Http(List(100, 500000)));
      // The challenge reply gives record id "R" and challenge 7.
      if (request.find("challenge") != std::string::npos) Send(fd, Http("bof\nR\n7\n"));
      // With no code, the post's connection gets no answer and is closed.
      if (request.find("updateScores") != std::string::npos && !code.empty()) Send(fd, Http("bof\n" + code + "\n"));
    });
    Use(server);
    SetDefaultScoreTables();
    SetOnlineRecord(0, mine);  // better than the server's 100th (490100)
    const std::string out = Sync();
    int posts = 0;
    for (const std::string& r : server.Requests()) posts += r.find("updateScores") != std::string::npos;
    // The number of posts is checked only when the server answers; a post with no answer is ended
    // by the N pressed at the retry prompt.
    if (c.code != nullptr) {
      EXPECT_EQ(posts, c.posts) << tag;
      EXPECT_EQ(Count(out, "returned: >" + code + "<\n"), c.posts) << tag;
    }
    // "giving up" is printed once, after the retries of a rejected post; the unanswered post ends
    // at the prompt without it.
    EXPECT_EQ(Count(out, "giving up"), c.code != nullptr && c.kept ? 1 : 0) << tag;
    // An accepted post is remembered with the record id of its challenge, for its recording.
    ASSERT_EQ(acceptedPosts.size(), c.kept ? 0u : 1u) << tag;
    if (!c.kept) {
      EXPECT_EQ(acceptedPosts[0].recordId, "R");
      EXPECT_EQ(acceptedPosts[0].record, mine);
    }
    EXPECT_EQ(Count(out, "SAVING SCORES TO DISK!!!\n"), 1) << tag << ": the sync goes on and saves";
    EXPECT_EQ(OnlineRecord(0), Plain("P0", "05", 500000, '0')) << tag;
    // A kept entry holds row 1, between the server's 500000 and 499900, and pushes the server's
    // rows down one, so row 99 is P98; an accepted entry is not in this list, so the server's rows
    // fill the table.
    EXPECT_EQ(OnlineRecord(1), c.kept ? mine : Plain("P1", "05", 499900, '0')) << tag;
    EXPECT_EQ(OnlineRecord(99), c.kept ? Plain("P98", "05", 490200, '0') : Plain("P99", "05", 490100, '0')) << tag;
    const std::string file = FileText("zorbex.hsf");
    ASSERT_EQ(file.size(), static_cast<std::size_t>(kScoreFileBytes)) << tag;
    // The saved file holds the same row 1 as memory.
    EXPECT_EQ(RecordOf(file, 1), OnlineRecord(1)) << tag;
  }
}

// The recording of an accepted score follows the sync in one request of its
// own; what the server answers decides only what the diagnostic log says.
TEST_F(Scoreboard, ARecordingFollowsItsAcceptedScore) {
  // The record id is percent-encoded in the query, so space, '/' and byte 0xE9 become %20, %2F and
  // %E9; the body goes as raw bytes, NUL included, and Content-Length counts them. Use has not
  // been called yet, so the default scoreboard address names the host and the URL.
  EXPECT_EQ(RecordingUpload("ab 7/\xe9", std::string("\x1f\x8b\0z", 4)),
            "POST http://scores.zorbex.org/zorbex/uploadReplay.php?recID=ab%207%2F%E9 HTTP/1.0\r\n"
            "Host: scores.zorbex.org\r\n"
            "Content-Length: 4\r\n"
            "Content-Type: application/x-zorbex-replay\r\n"
            "\r\n" +
                std::string("\x1f\x8b\0z", 4));

  const std::string mine = Plain("MINE", "12", 499950, '1');
  GameRecording game;
  game.version = "1.0.0";
  game.random = 5;
  game.input = "keys chars 0 mouse 0 0 0 0:0 0:0 0:0 pads 0 0";
  game.score = 499950;
  game.level = "12";
  // The entry is the record without its last character, the upload flag.
  game.entry = mine.substr(0, kRecordLength - 1);
  game.frames = "1 clock 5\nend {}\n";
  // Output is quiet only around the save, so the save's output does not mix into the logs checked
  // below.
  SetPrintLineQuiet(true);
  ASSERT_TRUE(SaveReplay(game));
  SetPrintLineQuiet(false);
  // The bytes of the first recording kept for this entry are what the upload must send.
  const std::string kept = ReplaysOf(mine).at(0);
  std::ifstream in(kept, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // Only "stored", or "refused" followed by a reason, counts as an answer; a page without the
  // marker, a marker alone, an unknown word or a closed connection gives NoExtension and an empty
  // log.
  struct Case {
    const char* reply;  // null: the connection is closed at once
    UploadResult result;
    const char* log;
  } cases[] = {
      {"bof\nstored\n", UploadResult::Stored, "recording of MINE 499950 sent to the scoreboard\n"},
      {"bof\nrefused too late\n", UploadResult::Refused, "the scoreboard refused the recording of MINE: too late\n"},
      {"<html>404 Not Found</html>\n", UploadResult::NoExtension, ""},
      {"bof\n", UploadResult::NoExtension, ""},
      {"bof\nmaybe\n", UploadResult::NoExtension, ""},
      {nullptr, UploadResult::NoExtension, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply != nullptr ? c.reply : "closed");
    // The handler captures the case by reference; the server is destroyed at the end of each pass,
    // before the case goes out of scope.
    FakeServer server([&c](int fd, int, const std::string&) {
      if (c.reply != nullptr) Send(fd, Http(c.reply));
    });
    Use(server);
    std::string reason;
    EXPECT_EQ(UploadRecording("R", bytes, reason), c.result);
    // Only a refusal fills reason, with the text that follows "refused".
    EXPECT_EQ(reason, c.result == UploadResult::Refused ? "too late" : "");
    // After a sync: the kept recording of every accepted post goes, once.
    acceptedPosts = {{"R", mine}, {"S", Plain("NO RECORDING", "05", 1000, '1')}};
    testing::internal::CaptureStdout();
    UploadAcceptedRecordings();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log);
    const std::vector<std::string> requests = server.Requests();
    // One request comes from the direct upload and one from UploadAcceptedRecordings, whatever the
    // reply; only the log differs between cases.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], RecordingUpload("R", bytes));
  }
  // A recording over the limit is not sent at all.
  FakeServer server([](int fd, int, const std::string&) { Send(fd, Http("bof\nstored\n")); });
  Use(server);
  std::string reason;
  // kMaxUploadBytes + 1 bytes is one over the limit, so no connection is made.
  EXPECT_EQ(UploadRecording("R", std::string(kMaxUploadBytes + 1, 'x'), reason), UploadResult::NoExtension);
  EXPECT_TRUE(server.Requests().empty());
  // Clears acceptedPosts so it does not carry into later tests.
  acceptedPosts.clear();
}

// A game killed while a sync saves the tables it fetched leaves a score file
// that is whole: the one before or the one after, read as it stands.
TEST_F(Scoreboard, ASyncKilledWhileItSavesLeavesAWholeScoreFile) {
  std::atomic<int> served{0};
  // Each list request gets a 100-row list whose best score is 50000 plus 100 times (served mod 7),
  // so a synced top row is one of 50000, 50100, ..., 50600.
  FakeServer server([&](int fd, int, const std::string&) { Send(fd, Http(List(100, 50000 + 100 * (served++ % 7)))); });
  Use(server);
  // A score file exists before the first kill, so there is always one to check.
  ASSERT_TRUE(SaveScoreFile());
  constexpr int kKills = 60;
  // cutMidSave counts kills that left a temporary file, and synced counts those after which a
  // fetched list had reached the file.
  int cutMidSave = 0;
  int synced = 0;
  for (int i = 0; i < kKills; ++i) {
    // The kill delay starts at 2000 and grows by 1000 each pass, spreading the kills over many
    // points of the repeated syncs.
    ASSERT_TRUE(KillWhileRepeating([] { SyncOnlineScores(); }, 2000 + 60000 * i / kKills)) << "kill " << i;
    cutMidSave += fs::exists("zorbex.hsf.tmp");
    const std::string onDisk = FileText("zorbex.hsf");
    // Whatever the kill interrupted, the score file has its full size.
    ASSERT_EQ(onDisk.size(), static_cast<std::size_t>(kScoreFileBytes)) << "kill " << i;
    SetDefaultScoreTables();
    RunFrames([] { LoadScoreFile(); }, [](int) {});
    EXPECT_EQ(FramesShowing("message"), 0) << "kill " << i << ": no tampering screen";
    // The load left the file as it was, so it passed the check.
    EXPECT_EQ(FileText("zorbex.hsf"), onDisk) << "kill " << i << ": the file was taken as it stands";
    const std::string top = OnlineRecord(0);
    const int best = RecordScore(top);
    // A top row other than the default 10000 means a sync's save reached the file.
    if (top != Plain("", "01", 10000, '0')) {
      EXPECT_EQ(RecordName(top).substr(0, 2), "P0") << "kill " << i;
      EXPECT_TRUE(best >= 50000 && best <= 50600 && best % 100 == 0) << "kill " << i << ": " << top;
      ++synced;
    }
  }
  // Together these make sure the kill times covered both a save in progress and a finished one.
  EXPECT_GT(cutMidSave, 0) << "no kill landed inside a save";
  EXPECT_GT(synced, 0) << "no sync finished before its kill";
}

TEST_F(Scoreboard, AnEntryTheServerAlreadyListsOrThatIsTooLowIsNotPosted) {
  FakeServer server([](int fd, int, const std::string&) {
    // The list starts with MINE padded to 20 characters at 999999, followed by 99 rows from
    // List(99, 50000) without its own "bof" line, so the 100th row is 40200.
    Send(fd, Http(std::string("bof\nMINE................,12,999999\n") + List(99, 50000).substr(4)));
  });
  Use(server);
  SetOnlineRecord(0, Plain("MINE", "12", 999999, '1'));  // listed already
  SetOnlineRecord(99, Plain("LOW", "01", 100, '1'));     // below the 100th
  Sync();
  // Neither entry is posted, so no challenge is asked for.
  for (const std::string& r : server.Requests()) EXPECT_EQ(r.find("challenge"), std::string::npos);
}

// Servers that misbehave end in the retry prompt (answered N here) or in a
// sync that simply finds nothing, always within the network limits.
TEST_F(Scoreboard, HostileServersNeverHangTheGame) {
  struct Case {
    const char* what;
    std::function<void(int, FakeServer&)> serve;
    // fails says whether the list cannot be had at all, in which case nothing is saved.
    bool fails;  // the list cannot be had: "----- failed -----"
  } cases[] = {
      {"silent", [](int, FakeServer& s) { while (!s.stop) std::this_thread::sleep_for(std::chrono::milliseconds(10)); }, true},
      {"drip", [](int fd, FakeServer& s) {
         // One byte goes out every 20 ms, up to 500 bytes over about ten seconds, unless stop is
         // set.
         for (int i = 0; i < 500 && !s.stop; ++i) {
           Send(fd, "b");
           std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }
       }, true},
      {"endless", [](int fd, FakeServer& s) {
         // A "bof" marker and a 60000-byte line are sent over and over until the send fails or
         // stop is set.
         const std::string chunk = std::string("bof\n") + std::string(60000, 'x') + "\n";
         while (!s.stop && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
         }
       }, true},
      {"garbage", [](int fd, FakeServer&) { Send(fd, std::string("\x01\xff\x7f no marker here\n\n\x80", 21)); }, false},
      {"ten thousand lines", [](int fd, FakeServer&) { Send(fd, Http(List(10000, 2000000))); }, false},
  };
  for (const Case& c : cases) {
    // The handler needs its own server for stop, so self is set right after construction; the
    // handler runs only once a connection comes, which is after this.
    FakeServer* self = nullptr;
    FakeServer server([&](int fd, int, const std::string&) { c.serve(fd, *self); });
    self = &server;
    Use(server);
    SetDefaultScoreTables();
    const auto start = Clock::now();
    const std::string out = Sync();
    // Stopping ends any handler still looping, so the server's destructor can join.
    server.stop = true;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Every kind of server is left within 10 seconds, given the network limits set in SetUp.
    EXPECT_LT(took, 10000) << c.what;
    EXPECT_EQ(Count(out, "SAVING SCORES TO DISK!!!"), c.fails ? 0 : 1) << c.what;
    EXPECT_EQ(FramesShowing("message") > 0, true) << c.what;
    if (std::string(c.what) == "ten thousand lines") {
      // Only the first 100 rows are taken: row 99 is P99 at 2000000 - 99 * 100.
      EXPECT_EQ(OnlineRecord(99), Plain("P99", "05", 2000000 - 9900, '0')) << "the first 100 rows";
    }
    if (std::string(c.what) == "garbage") {
      // Bytes with no "bof" marker give no rows, and the defaults stay.
      EXPECT_EQ(OnlineRecord(0), Plain("", "01", 10000, '0')) << "nothing taken";
    }
  }
}

TEST_F(Scoreboard, NoServerAtAllAsksToRetryAndAnswersNEndTheSync) {
  int freePort = 0;
  {
    // The probe takes a free port and gives it up when destroyed, so nothing should be listening
    // there.
    FakeServer probe([](int, int, const std::string&) {});
    freePort = probe.port();
  }
  ASSERT_TRUE(SetScoreboardAddress(std::string("127.0.0.1:") + std::to_string(freePort)));
  int prompts = 0;
  testing::internal::CaptureStdout();
  RunFrames([] { SyncOnlineScores(); },
            [&](int) {
              // Counts frames, each pressing Escape in case a prompt is up.
              ++prompts;
              platform.PushEvent({InputEventType::KeyDown, 27});  // Escape counts as N
              platform.PushEvent({InputEventType::KeyUp, 27});
            });
  const std::string out = testing::internal::GetCapturedStdout();
  // No list was had, so nothing is saved and the table keeps its defaults.
  EXPECT_EQ(Count(out, "SAVING"), 0);
  EXPECT_GT(prompts, 0);
  EXPECT_EQ(OnlineRecord(0), Plain("", "01", 10000, '0'));
}

}  // namespace
}  // namespace score_test

namespace score_test {
namespace {

// The reference server (server/) run by PHP's own web server on a free
// loopback port, with a database of its own in the test's folder.
class ReferenceServer {
 public:
  // A free port is taken from a probe server that is closed again before PHP binds it.
  explicit ReferenceServer(const std::string& folder) {
    {
      FakeServer probe([](int, int, const std::string&) {});
      port_ = probe.port();
    }
    // The child points the server at a database in the test's folder through ZORBEX_DB_DSN,
    // silences its errors and runs PHP's built-in web server with server/public as document root;
    // exit code 126 or 127 marks a failed redirect or a failed exec.
    pid_ = fork();
    if (pid_ == 0) {
      setenv("ZORBEX_DB_DSN", (std::string("sqlite:") + folder + "/scores.sqlite").c_str(), 1);
      const std::string address = std::string("127.0.0.1:") + std::to_string(port_);
      const std::string root = std::string(ZX_SOURCE_DIR) + "/server/public";
      if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
      execlp("php", "php", "-S", address.c_str(), "-t", root.c_str(), (char*)nullptr);
      _exit(127);
    }
    // Up to 100 tries 50 ms apart, about five seconds, connecting until the server answers.
    for (int i = 0; i < 100 && !up_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      TStream* s = OpenStreamUrl(std::string("tcp::127.0.0.1:") + std::to_string(port_), 1, 1);
      up_ = s != nullptr;
      CloseStreamHandle(s);
    }
  }
  // SIGTERM followed by waitpid reaps the child, so the port is free before the next test.
  ~ReferenceServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Up() const { return up_; }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool up_ = false;
};

TEST_F(Scoreboard, AGameScorePostedToTheReferenceServerComesBackInItsList) {
  // The test is skipped, not failed, where php is missing.
  if (std::system("php --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "php is not installed (scripts/install-deps.sh)";
  ReferenceServer server(dir_);
  ASSERT_TRUE(server.Up()) << "the reference server did not start";
  ASSERT_TRUE(SetScoreboardAddress(std::string("127.0.0.1:") + std::to_string(server.port())));
  // Longer limits than SetUp's, for a real server.
  SetNetworkLimits(5000, 10000);

  // A game that places online: the name entry, then the tables and SYNC.
  ResetScore();
  AddScore(12345);
  levelNumber = 3;
  // syncOnlineScoresHandler is set to SyncOnlineScores, so the table screen's SYNC runs the real
  // sync.
  syncOnlineScoresHandler = SyncOnlineScores;
  RunFrames([] { InsertScore(); },
            [&](int frame) {
              // "ace" then CR is typed as the name, ending the entry.
              if (frame == 2) Type("ace\r");
            });
  // The new entry is at online row 0 with flag '1', marked for upload.
  ASSERT_EQ(RecordUploadFlag(OnlineRecord(0)), '1') << OnlineRecord(0);
  testing::internal::CaptureStdout();
  RunFrames([] { ShowScoreTables(); },
            [&](int frame) {
              if (frame == 1) {
                // The click at (320, 440) on frame 1 presses SYNC, as the output checked below
                // confirms; Escape at frame 150 leaves the table screen after the sync.
                MoveMouse(320, 440);
                platform.PushEvent({InputEventType::MouseDown, 1});
                platform.PushEvent({InputEventType::MouseUp, 1});
              }
              if (frame == 150) platform.PushEvent({InputEventType::KeyDown, 27});  // after the sync
            });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("returned: >1<"), std::string::npos) << out;
  EXPECT_NE(out.find("SAVING SCORES TO DISK!!!"), std::string::npos) << out;

  // The server lists it, the online table shows the server's list, and the
  // file holds the same and loads cleanly.
  EXPECT_EQ(FetchRemoteScores(1), REQUEST_DONE);
  // The server returns the name padded with dots to 20 characters.
  EXPECT_EQ(remoteList[0].name, "ACE.................");
  EXPECT_EQ(remoteList[0].level, "03");
  EXPECT_EQ(remoteList[0].score, "12345");
  EXPECT_TRUE(remoteList[1].name.empty()) << "one entry on the server";
  // After the sync the row is the server's, with flag '0'.
  EXPECT_EQ(OnlineRecord(0), Plain("ACE", "03", 12345, '0'));
  EXPECT_EQ(onlinePlacement, kOnlineEntries);
  SetDefaultScoreTables();
  testing::internal::CaptureStdout();
  LoadScoreFile();
  const std::string loaded = testing::internal::GetCapturedStdout();
  // No "<>" line means the saved checksum matched.
  EXPECT_EQ(loaded.find("<>"), std::string::npos) << "no tampering reported";
  EXPECT_EQ(OnlineRecord(0), Plain("ACE", "03", 12345, '0'));

  // A second sync has nothing new to post.
  const std::string again = Sync();
  // The entry is listed already and no longer flagged, so nothing is posted.
  EXPECT_EQ(again.find("returned:"), std::string::npos) << again;
  EXPECT_EQ(FetchRemoteScores(1), REQUEST_DONE);
  EXPECT_TRUE(remoteList[1].name.empty());
}

}  // namespace
}  // namespace score_test
