// The two high-score tables and the score file that keeps them.
//
// A score record is a text of exactly 30 single-byte characters:
//   1-20  name in upper case, padded on the right with '.'
//   21-22 level reached, "01".."30", or "**" for a completed game
//   23-29 score, 7 decimal digits with leading zeros (at most 9999999)
//   30    upload flag: '1' still to be posted to the scoreboard server, '0' not
//
// The online table (100 entries) mirrors the scoreboard server's list plus the
// player's own scores not posted yet; the local table (25 entries) never leaves
// the computer. Both are always full and sorted by score, best first; equal
// scores keep the order in which they arrived.
//
// The score file holds the 100 online records, then the 25 local records, each
// enciphered with CipherRecord, then the sum of all 125 scores as a signed
// 64-bit little-endian integer: 3,758 bytes. A file whose sum does not match
// was edited and is replaced by the default tables.
#pragma once

#include <string>
#include <string_view>

struct TStream;

inline constexpr std::string_view kScoreFile = "zorbex.hsf";

inline constexpr int kRecordLength = 30;
inline constexpr int kNameLength = 20;
inline constexpr int kOnlineEntries = 100;
inline constexpr int kLocalEntries = 25;
inline constexpr int kScoreFileBytes = (kOnlineEntries + kLocalEntries) * kRecordLength + 8;
inline constexpr int kMaxRecordScore = 9999999;  // what the 7-digit field holds
inline constexpr int kCompletedLevel = 31;       // the level number once the last level is cleared

// Where the last OpenPlacesFor placed its score (0-based), or the table size
// (kOnlineEntries, kLocalEntries) when it earned no place there. The name-entry
// screen reads them; a successful synchronisation clears the online one.
extern int onlinePlacement;
extern int localPlacement;
inline void ClearOnlinePlacement() { onlinePlacement = kOnlineEntries; }

// ---- Records ----

// RC4 with the score-file key, set up afresh for every call: enciphers and
// deciphers alike. One output byte per input byte.
std::string CipherRecord(std::string_view text);

// The level field for a level number: two digits, or "**" for a completed game.
std::string LevelField(int levelNumber);
// A plain record: name (cut to 20 characters, padded with '.'), the level field
// as given (cut or padded to 2 characters), the score clamped to 0..9999999 in
// 7 digits, and the upload flag.
std::string MakeScoreRecord(std::string_view name, std::string_view level, int score, char uploadFlag);

// Fields of a plain (deciphered) record; a shorter text gives what it has.
std::string RecordName(std::string_view record);   // characters 1-20, dots included
std::string RecordLevel(std::string_view record);  // characters 21-22
// The decimal value of characters 23-29, leading zeros allowed; digits are read
// up to the first other character.
int RecordScore(std::string_view record);
char RecordUploadFlag(std::string_view record);    // character 30, '\0' when missing

// ---- The tables ----

// Entry `index` (0-based, best first) deciphered; empty outside the table.
std::string OnlineRecord(int index);
std::string LocalRecord(int index);
// Replaces entry `index` by a plain record (made exactly 30 characters).
void SetOnlineRecord(int index, std::string_view plain);
void SetLocalRecord(int index, std::string_view plain);
// Puts a plain record into the online table at its place by score (below the
// entries of equal score), pushing the last entry out. Returns the index, or
// kOnlineEntries when it scores too low for a place.
int PlaceOnlineRecord(std::string_view plain);
// Both tables back to their defaults, in memory only: online entry i scores
// (100 - i) * 100, local entry i (25 - i) * 1000; no names, level 01, flag 0.
void SetDefaultScoreTables();

// ---- The file ----

// What reading a score file found: Short when the bytes end before both tables
// and the checksum, Mismatch when the checksum is not the sum of the scores.
enum class ScoreFileCheck { Good, Short, Mismatch };
// Reads both tables and the checksum from a score file's bytes, as LoadScoreFile
// does from the file. Unless Good, the tables hold whatever was read and the
// caller puts the defaults back.
ScoreFileCheck ReadScoreTables(TStream* in);
// The score file's bytes for the tables as they stand: what SaveScoreFile writes.
std::string ScoreFileBytes();

// Reads and checks the score file at start-up. A missing file is replaced by
// the defaults; a file that is too short or whose checksum does not match is
// reported on screen for three seconds and replaced by the defaults. When the
// file cannot be written the defaults stay in memory and one line on standard
// output says why.
void LoadScoreFile(std::string_view path = kScoreFile);
// Sets the default tables and saves them. False when the file could not be written.
bool WriteDefaultScoreFile(std::string_view path = kScoreFile);
// Writes both tables and their checksum to a temporary file and puts it in
// place of the score file once it is safely on the disk. Returns false (the
// old file untouched, one line on standard output saying why) when it cannot.
bool SaveScoreFile(std::string_view path = kScoreFile);

// ---- Placing a new score ----

// Opens the places a score of s earns in both tables (below the entries of
// equal score; onlinePlacement and localPlacement say where, the table size
// where it earns none), moving the entries below down. False when it earns a
// place in neither.
bool OpenPlacesFor(int s);
// Fills the places OpenPlacesFor opened with the name (cut to 20 characters)
// and level field; the online entry is marked for posting.
void FillOpenedPlaces(std::string_view name, std::string_view level, int s);
// "UNLUCKY... NO HIGH SCORE!" as the message screen, for four seconds.
void ShowUnluckyMessage();
