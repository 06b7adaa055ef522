// The online scoreboard: synchronising the online table with the scoreboard
// server over HTTP/1.0. A sync downloads the server's list, posts every entry
// made on this computer that is good enough for it, downloads the list again
// into the online table and saves the score file. It runs on the game's thread
// and blocks it, but every connection and every reply is bounded in time and
// size, so no server can hang the game or exhaust its memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <cstddef>
#include <string_view>
#include <vector>

struct TStream;

// Where the scoreboard lives; `--scoreboard HOST[:PORT]` changes it.
inline constexpr std::string_view kDefaultScoreboardHost = "scores.zorbex.org";
inline constexpr int kDefaultScoreboardPort = 80;
extern std::string scoreboardHost;
extern int scoreboardPort;
// Reads "HOST" or "HOST:PORT" ("[v6-address]:PORT" too); false when it is
// malformed.
bool ParseScoreboardAddress(std::string_view hostAndPort, std::string& host, int& port);
// The same, made the address in use; false, changing nothing, when malformed.
bool SetScoreboardAddress(std::string_view hostAndPort);

// One row of the server's list, as it was sent.
struct RemoteRow {
  std::string name, level, score;
};
inline constexpr int kRemoteRows = 100;
extern std::array<RemoteRow, kRemoteRows + 1> remoteList;

// Results of a request.
enum : int { REQUEST_DECLINED = 0, REQUEST_DONE = 1, REQUEST_RETRY = 2 };

// Fills the remote list (mode 1) or rewrites the online table (mode 2) from
// the server's list.
int FetchRemoteScores(int mode);
// Posts online-table entry index (0-based) with the answer to a fresh challenge.
// A rejected post is tried again, six times at most; REQUEST_DECLINED when the
// player gives up after a failed exchange or the server refused every try.
int PostScore(int index);
// The whole synchronisation, with its screens.
void SyncOnlineScores();

// A score the server took in the last synchronisation: the record id of the
// challenge its post answered, and the entry as it was posted (plain record).
struct AcceptedPost {
  std::string recordId;
  std::string record;
};
// The posts the last SyncOnlineScores saw accepted, in the order posted.
extern std::vector<AcceptedPost> acceptedPosts;

// The recording of an accepted score, sent after the synchronisation in one
// request of its own (a scoreboard may store it and check the game by playing
// it again). Servers without that extension answer anything but the "bof"
// line and a status, and the game then says nothing.
inline constexpr std::size_t kMaxUploadBytes = 8u << 20;
enum class UploadResult { Stored, Refused, NoExtension };
// Sends the recording's bytes for the post of record id; reason holds what a
// refusal said. NoExtension as well when the bytes are over kMaxUploadBytes
// (nothing is sent) or the exchange failed.
UploadResult UploadRecording(std::string_view recordId, std::string_view bytes, std::string& reason);
// The request, byte for byte.
std::string RecordingUpload(std::string_view recordId, std::string_view bytes);

// The parts of the exchange, for tests.
// The answer to challenge q: (q + 604513) * 5 - 73 in wrapping 32-bit arithmetic.
std::int32_t SolveChallenge(std::int32_t q);
// A post's status code means the score was taken: "5" or anything sorting
// before it ("1", "10", "").
bool StatusAccepted(std::string_view code);
// A list line "name,level,score" as the row it gives (the name whole, as sent;
// the online table keeps its first 20 characters); false for a line the
// tables cannot hold (fewer than two commas, a level other than 1..30 or "**",
// a score that is not 1 to 7 digits).
bool ParseListLine(std::string_view line, RemoteRow& row);
// The 30-character record a list row becomes in the online table (flag "0").
std::string RecordFromRow(const RemoteRow& row);
// The three replies, read from the server's connection (or any stream) to its
// end; each is false when the stream failed or the reply passed 1 MiB. Only
// the lines after the first line holding "bof" count, each cut to 64 KiB.
// The list: every line ParseListLine takes, the first kRemoteRows of them.
bool ReadListReply(TStream* s, std::vector<RemoteRow>& rows);
// The challenge: the record id is the line after the "bof" line, the number
// the decimal that starts the next one, wrapped to 32 bits (empty and 0 when
// missing).
bool ReadChallengeReply(TStream* s, std::string& recordId, std::int32_t& challenge);
// The post's status: the first line not holding "bof"; empty when none.
bool ReadPostReply(TStream* s, std::string& status);
// Fills the remote list (mode 1) or the online table (mode 2) from list rows.
void StoreRemoteRows(const std::vector<RemoteRow>& rows, int mode);
// The online entries (0-based, worst first) a sync posts after fetching the
// remote list: this computer's unposted entries that beat the list's last row
// and that the list does not already hold.
std::vector<int> EntriesToPost();
// The three requests, byte for byte.
std::string ListRequest();
std::string ChallengeRequest();
std::string ScorePost(std::string_view recordId, std::int32_t solution, std::string_view record);
