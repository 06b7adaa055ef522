#include "scores/scoreboard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "engine/display.h"
#include "engine/font.h"
#include "engine/input.h"
#include "engine/stream.h"
#include "scores/score_tables.h"
#include "world/game_state.h"

std::string scoreboardHost(kDefaultScoreboardHost);
int scoreboardPort = kDefaultScoreboardPort;
std::array<RemoteRow, kRemoteRows + 1> remoteList;
std::vector<AcceptedPost> acceptedPosts;

namespace {

constexpr int kKeyY = 'Y';
constexpr int kKeyN = 'N';
constexpr int kEscape = 27;
constexpr int kPostRetries = 6;  // a rejected post is tried again this often, with a new challenge
constexpr std::size_t kReplyLines = 200;
constexpr std::size_t kLineBytes = 64 * 1024;   // a longer line keeps only this much
constexpr std::size_t kReplyBytes = 1024 * 1024;  // a longer reply counts as failed

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "http://host[:port]": the server as the request lines name it.
std::string ServerUrl() {
  const bool v6 = scoreboardHost.find(':') != std::string::npos;
  std::string url = v6 ? "http://[" : "http://";
  url += scoreboardHost;
  if (v6) url += ']';
  if (scoreboardPort != 80) {
    url += ':';
    url += std::to_string(scoreboardPort);
  }
  return url;
}

TStream* Connect() {
  return OpenStreamUrl("tcp::[" + scoreboardHost + "]:" + std::to_string(scoreboardPort), 1, 1);
}

// Sends a request; false when it cannot be sent or the server has closed the
// connection with nothing to say.
bool Send(TStream* s, const std::string& request) {
  WriteChars(s, request);
  return StreamFailed(s) == 0 && StreamAtEnd(s) == 0;
}

// Reads a reply to its end and hands each line after its first line holding
// "bof" (that line too when keepBof) to take(line), each cut to 64 KiB. False
// when the connection failed, ran out of time or the reply was longer than
// 1 MiB.
template <class Take>
bool ReadReply(TStream* s, bool keepBof, Take&& take) {
  bool seenBof = false;
  while (StreamAtEnd(s) == 0) {
    if (StreamBytesRead(s) > kReplyBytes) return false;
    const std::string line = ReadTextLine(s, kLineBytes);
    if (!seenBof) {
      seenBof = line.find("bof") != std::string::npos;
      if (!seenBof || !keepBof) continue;
    }
    take(line);
  }
  return StreamFailed(s) == 0;
}

// Keeps at most kReplyLines lines.
auto KeepLines(std::vector<std::string>& lines) {
  return [&lines](const std::string& line) {
    if (lines.size() < kReplyLines) lines.push_back(line);
  };
}

void Text(std::string_view text, int y) { DrawTextAt(text, 10, static_cast<float>(y)); }

// The screen of a sync in progress, with optional lines below it.
void DrawWaiting() {
  Text("online scoreboard", 100);
  Text("synchronisation", 150);
  Text("please wait a moment...", 250);
}

// Shows what draw() draws for about ms milliseconds, frame by frame.
template <class Draw>
void ShowFor(int ms, Draw&& draw) {
  for (int shown = 0; shown < ms; shown += 20) {
    ClearFrame();
    draw();
    PresentFrame(-1);
  }
  ClearFrame();
}

// Asks whether to try again: Y retries, N (or Escape) gives up.
int RetryPrompt() {
  FlushKeyboard();
  for (;;) {
    ClearFrame();
    Text("error: offline or", 250);
    Text("server down...", 300);
    Text("Retry? Y/N", 350);
    PresentFrame(-1);
    if (KeyHitCount(kKeyY) != 0) return REQUEST_RETRY;
    if (KeyHitCount(kKeyN) != 0 || KeyHitCount(kEscape) != 0) return REQUEST_DECLINED;
  }
}

// The scores behind the sync: the online table as plain records.
std::string OnlineEntry(int index) { return OnlineRecord(index); }
void SetOnlineEntry(int index, const std::string& record) { SetOnlineRecord(index, record); }
// Puts entries whose post did not go through back into the freshly
// downloaded online table, still marked for upload, unless the server lists
// them by now.
void KeepUnposted(const std::vector<std::string>& unposted) {
  for (const std::string& entry : unposted) {
    const int score = RecordScore(entry);
    bool listed = false;
    for (int i = 0; i < kOnlineEntries && !listed; ++i) {
      const std::string row = OnlineEntry(i);
      listed = RecordName(row) == RecordName(entry) && RecordScore(row) == score;
    }
    if (!listed) PlaceOnlineRecord(entry);
  }
}
// A finished sync: the placement of the last game is no longer shown.
void FinishSync() {
  ClearOnlinePlacement();
  SaveScoreFile();
}

}  // namespace

bool ParseScoreboardAddress(std::string_view text, std::string& hostOut, int& portOut) {
  std::string_view host = text;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    if (text.find(':', colon + 1) != std::string_view::npos) return false;  // a bare v6 address needs brackets
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (port.empty()) return false;
  }
  if (host.empty() || host.find_first_of(" /\t\r\n") != std::string_view::npos) return false;
  int number = kDefaultScoreboardPort;
  if (!port.empty()) {
    if (!IsDigits(port) || port.size() > 5) return false;
    number = std::atoi(std::string(port).c_str());
    if (number < 1 || number > 65535) return false;
  }
  hostOut = std::string(host);
  portOut = number;
  return true;
}

bool SetScoreboardAddress(std::string_view text) {
  std::string host;
  int port = 0;
  if (!ParseScoreboardAddress(text, host, port)) return false;
  scoreboardHost = host;
  scoreboardPort = port;
  return true;
}

std::int32_t SolveChallenge(std::int32_t q) {
  const std::uint32_t u = (static_cast<std::uint32_t>(q) + 604513u) * 5u - 73u;
  return static_cast<std::int32_t>(u);
}

bool StatusAccepted(std::string_view code) { return code <= std::string_view("5"); }

bool ParseListLine(std::string_view line, RemoteRow& row) {
  const std::size_t p1 = line.find(',');
  if (p1 == std::string_view::npos) return false;
  const std::size_t p2 = line.find(',', p1 + 1);
  if (p2 == std::string_view::npos) return false;
  const std::string_view name = line.substr(0, p1);
  const std::string_view level = line.substr(p1 + 1, p2 - p1 - 1);
  const std::string_view score = line.substr(p2 + 1);
  if (level != "**") {
    if (!IsDigits(level) || level.size() > 2) return false;
    const int n = std::atoi(std::string(level).c_str());
    if (n < 1 || n > 30) return false;
  }
  if (!IsDigits(score) || score.size() > 7) return false;
  row = {std::string(name), std::string(level), std::string(score)};
  return true;
}

std::string RecordFromRow(const RemoteRow& row) {
  std::string record = row.name.substr(0, 20);
  record.resize(20, '.');
  record += row.level == "**" ? row.level : std::string(2 - std::min<std::size_t>(row.level.size(), 2), '0') + row.level;
  record += std::string(7 - std::min<std::size_t>(row.score.size(), 7), '0') + row.score;
  record += '0';
  return record;
}

std::string ListRequest() { return "GET " + ServerUrl() + "/zorbex/getScores.php HTTP/1.0\r\n\n\r\n"; }

std::string ChallengeRequest() { return "GET " + ServerUrl() + "/zorbex/challenge.php HTTP/1.0\r\n\n\r\n"; }

std::string ScorePost(std::string_view recordId, std::int32_t solution, std::string_view record) {
  const std::string_view name = record.substr(0, 20);
  const std::string_view level = record.substr(20, 2);
  const std::string score = std::to_string(std::atoi(std::string(record.substr(22, 7)).c_str()));
  std::string body = "recID=";
  body += recordId;
  body += "&solution=" + std::to_string(solution) + "&name=";
  body += name;
  body += "&level=";
  body += level;
  body += "&score=" + score;
  std::string post = "POST " + ServerUrl() + "/zorbex/updateScores.php HTTP/1.0\r\n";
  post += "Host: Quillfen\r\n";
  post += "Content-Length: " + std::to_string(body.size() + 5) + "\r\n";
  post += "Content-Type: application/x-www-form-urlencoded\r\n";
  post += "\r\n";
  post += body + "\r\n\n\r\n";
  return post;
}

bool ReadListReply(TStream* s, std::vector<RemoteRow>& rows) {
  // Lines the tables cannot hold are skipped; the rest fill rows 0, 1, ...
  rows.clear();
  return ReadReply(s, false, [&rows](const std::string& line) {
    RemoteRow row;
    if (rows.size() < static_cast<std::size_t>(kRemoteRows) && ParseListLine(line, row)) rows.push_back(row);
  });
}

bool ReadChallengeReply(TStream* s, std::string& recordId, std::int32_t& challenge) {
  std::vector<std::string> lines;
  const bool ok = ReadReply(s, true, KeepLines(lines));
  recordId = lines.size() > 1 ? lines[1] : "";
  const long long q = lines.size() > 2 ? std::strtoll(lines[2].c_str(), nullptr, 10) : 0;
  challenge = static_cast<std::int32_t>(static_cast<std::uint32_t>(q));
  return ok;
}

bool ReadPostReply(TStream* s, std::string& status) {
  std::vector<std::string> lines;
  const bool ok = ReadReply(s, false, KeepLines(lines));
  status.clear();
  for (const std::string& line : lines) {
    if (line.find("bof") == std::string::npos) {
      status = line;
      break;
    }
  }
  return ok;
}

void StoreRemoteRows(const std::vector<RemoteRow>& rows, int mode) {
  for (std::size_t r = 0; r < rows.size() && r < static_cast<std::size_t>(kRemoteRows); ++r) {
    if (mode == 1) {
      remoteList[r] = rows[r];
    } else {
      SetOnlineEntry(static_cast<int>(r), RecordFromRow(rows[r]));
    }
  }
}

std::vector<int> EntriesToPost() {
  std::vector<int> entries;
  const long threshold = std::atol(remoteList[kRemoteRows - 1].score.c_str());
  for (int i = kRemoteRows - 1; i >= 0; --i) {
    const std::string entry = OnlineEntry(i);
    const long score = std::atol(entry.substr(22, 7).c_str());
    if (score <= threshold || entry[29] != '1') continue;
    const std::string_view name = std::string_view(entry).substr(0, 20);
    const std::string scoreText = std::to_string(score);
    const bool known = std::any_of(remoteList.begin(), remoteList.begin() + kRemoteRows,
                                   [&](const RemoteRow& row) { return row.name == name && row.score == scoreText; });
    if (!known) entries.push_back(i);
  }
  return entries;
}

int FetchRemoteScores(int mode) {
  FlushKeyboard();
  std::vector<RemoteRow> rows;
  TStream* s = Connect();
  const bool ok = s != nullptr && Send(s, ListRequest()) && ReadListReply(s, rows);
  CloseStreamHandle(s);
  if (!ok) return RetryPrompt();
  StoreRemoteRows(rows, mode);
  FlushKeyboard();
  return REQUEST_DONE;
}

int PostScore(int index) {
  // Each rejection says how many more tries follow; the entry is given up
  // once a rejection leaves none.
  for (int retriesLeft = kPostRetries;; --retriesLeft) {
    FlushKeyboard();
    ClearFrame();
    DrawWaiting();
    PresentFrame(-1);
    ClearFrame();

    std::string recordId;
    std::int32_t q = 0;
    TStream* s = Connect();
    const bool asked = s != nullptr && Send(s, ChallengeRequest()) && ReadChallengeReply(s, recordId, q);
    CloseStreamHandle(s);
    if (!asked) return RetryPrompt();
    const std::int32_t solution = SolveChallenge(q);

    TStream* post = Connect();
    if (post == nullptr) {
      PrintLine("Failed.");
      return RetryPrompt();
    }
    std::string code;
    const bool sent = Send(post, ScorePost(recordId, solution, OnlineEntry(index))) && ReadPostReply(post, code);
    CloseStreamHandle(post);
    if (!sent) return RetryPrompt();
    PrintLine("returned: >" + code + "<");
    // A reply with no status at all (a web server whose scoreboard is down
    // answers with a page of its own) is a failed exchange, not a taken score.
    if (code.empty()) return RetryPrompt();
    const bool accepted = StatusAccepted(code);
    const std::string count = std::to_string(retriesLeft) + " retries remaing.";
    ShowFor(1000, [&] {
      DrawWaiting();
      if (accepted) return;
      if (code == "6") Text("Challenge was not met !!", 300);
      if (code == "9") Text("WHAT THE FUCK!?", 300);
      Text(count, 350);
    });
    if (accepted) {
      acceptedPosts.push_back({recordId, OnlineEntry(index)});
      FlushKeyboard();
      return REQUEST_DONE;
    }
    if (retriesLeft == 0) {
      PrintLine("giving up posting entry " + std::to_string(index + 1) + ": the server kept refusing it");
      ShowFor(2000, [] {
        DrawWaiting();
        Text("the server refused this score;", 300);
        Text("it stays here, unposted.", 350);
      });
      FlushKeyboard();
      return REQUEST_DECLINED;
    }
  }
}

void SyncOnlineScores() {
  const char* shownBefore = currentScreen;
  currentScreen = "message";
  SetDrawColour(255, 255, 255);
  auto failed = [] {
    ShowFor(2000, [] {
      DrawWaiting();
      Text("----- failed -----", 400);
    });
  };
  acceptedPosts.clear();
  int result = REQUEST_RETRY;
  while (result == REQUEST_RETRY) {
    ClearFrame();
    DrawWaiting();
    PresentFrame(-1);
    ClearFrame();
    result = FetchRemoteScores(1);
  }
  if (result == REQUEST_DECLINED) {
    failed();
    currentScreen = shownBefore;
    return;
  }
  // Entries whose post did not go through stay pending: the second download
  // must not take their places.
  std::vector<std::string> unposted;
  for (const int i : EntriesToPost()) {
    int posted = REQUEST_RETRY;
    while (posted == REQUEST_RETRY) posted = PostScore(i);
    if (posted != REQUEST_DONE) unposted.push_back(OnlineEntry(i));
  }
  do {
    result = FetchRemoteScores(2);
  } while (result == REQUEST_RETRY);
  if (result == REQUEST_DECLINED) {
    failed();
  } else {
    KeepUnposted(unposted);
    PrintLine("SAVING SCORES TO DISK!!!");
    FinishSync();
  }
  currentScreen = shownBefore;
}

std::string RecordingUpload(std::string_view recordId, std::string_view bytes) {
  // The record id goes into the query string percent-encoded, whatever the server made it of.
  static const char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (unsigned char c : recordId) {
    if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      id += static_cast<char>(c);
    } else {
      id += '%';
      id += kHex[c >> 4];
      id += kHex[c & 15];
    }
  }
  const bool v6 = scoreboardHost.find(':') != std::string::npos;
  std::string request = "POST " + ServerUrl() + "/zorbex/uploadReplay.php?recID=" + id + " HTTP/1.0\r\n";
  request += "Host: " + (v6 ? "[" + scoreboardHost + "]" : scoreboardHost) + "\r\n";
  request += "Content-Length: " + std::to_string(bytes.size()) + "\r\n";
  request += "Content-Type: application/x-zorbex-replay\r\n";
  request += "\r\n";
  request += bytes;
  return request;
}

UploadResult UploadRecording(std::string_view recordId, std::string_view bytes, std::string& reason) {
  reason.clear();
  if (bytes.size() > kMaxUploadBytes) return UploadResult::NoExtension;
  TStream* s = Connect();
  std::vector<std::string> lines;
  const bool ok = s != nullptr && Send(s, RecordingUpload(recordId, bytes)) && ReadReply(s, false, KeepLines(lines));
  CloseStreamHandle(s);
  if (!ok || lines.empty()) return UploadResult::NoExtension;
  const std::string& status = lines.front();
  if (status == "stored") return UploadResult::Stored;
  if (status.starts_with("refused")) {
    reason = status.size() > 8 ? status.substr(8) : "";
    return UploadResult::Refused;
  }
  return UploadResult::NoExtension;
}
