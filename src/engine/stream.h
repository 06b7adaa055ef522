// Byte streams over files, embedded files and TCP connections.
//
// Errors never leave these functions as exceptions or crashes. Opening returns
// null when the file or connection is not available. After opening, a read
// past the end of the data, a read or write the system refuses, or a read that
// waits on a silent peer for longer than the read limit marks the stream
// failed: StreamFailed() then answers 1 for good, reads give 0 or empty text
// and writes are dropped. Every function accepts a null stream (reads give 0
// or empty text, StreamAtEnd and StreamFailed answer 1).
//
// Texts are bytes: each character of a std::string is one byte 0-255.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TStream;

// Network time limits, in milliseconds.
// Looking up a host name, and then connecting to each of its addresses in
// turn, each get this long: a silent address does not use up the next one's time.
inline constexpr int kConnectLimitMs = 10000;
// Every read of a connection must be done within this time after it opened:
// a peer that never answers, or drips a byte now and then, or never stops
// sending, ends the stream (failed) when it runs out.
inline constexpr int kReadLimitMs = 10000;
// Replaces the limits for connections opened afterwards (tests shorten them).
void SetNetworkLimits(int connectMs, int readMs);

// Opens an existing file, or an embedded file as "incbin::" + name, for reading.
TStream* OpenForReading(std::string_view path);
// Reads bytes held in memory, which must outlive the stream. Loaders that take
// a stream read a file's or a reply's bytes the same way through it.
TStream* OpenMemoryForReading(std::span<const std::uint8_t> bytes);
// Creates or truncates a file for writing. Embedded files cannot be written.
TStream* OpenForWriting(std::string_view path);
// "tcp::" host ":" port opens a TCP connection (the host name is looked up) as
// a stream that reads when readable and writes when writable is non-zero.
// Null when the address is malformed or the connection fails within the limit.
TStream* OpenStreamUrl(std::string_view url, int readable, int writable);
// Flushes pending writes and closes the stream. Returns 1 when every operation
// on the stream succeeded, the final flush and close included, else 0 (also
// for a null stream, which is otherwise ignored). Writes to a file are
// buffered, so a write the system refuses may only show here; after such a
// refusal errno holds the system's reason.
int CloseStreamHandle(TStream* stream);

// 1 when no more bytes can be read: the end of a file, or a connection that the
// peer closed (this waits, up to the read limit, until the peer either sends a
// byte or closes). A failed stream is at its end.
int StreamAtEnd(TStream* stream);
// 1 once any operation on the stream has failed (see above), else 0.
int StreamFailed(TStream* stream);

// Signed little-endian integers.
std::int32_t ReadInt32(TStream* stream);
std::int64_t ReadInt64(TStream* stream);
void WriteInt32(TStream* stream, std::int32_t value);
void WriteInt64(TStream* stream, std::int64_t value);

// Exactly count bytes; empty text (and a failed stream) when fewer remain.
std::string ReadChars(TStream* stream, int count);
// One byte per character, no length and no terminator.
void WriteChars(TStream* stream, std::string_view text);
// Bytes up to and excluding a line feed or a zero byte, or to the end of the
// data; carriage returns are dropped. At the end of the data it returns empty
// text; that is not a failure. At most keepAtMost bytes of the line are kept;
// the rest of it is read and dropped.
std::string ReadTextLine(TStream* stream, std::size_t keepAtMost = std::string::npos);
// Bytes taken from the stream so far (by every read).
std::size_t StreamBytesRead(TStream* stream);
// The text, then carriage return and line feed.
void WriteTextLine(TStream* stream, std::string_view text);

// Creates a new, empty file at path for writing a temporary copy: whatever
// is there (a temporary left by a save that was cut off, or a link put there
// by someone else) is removed first, and the file is created afresh without
// following any link, so a save never writes through a link into another
// file. Null on failure (errno says why).
TStream* OpenTempForWriting(std::string_view path);

// Puts a fully written file in place of another: syncs tmpPath to the disk,
// renames it over finalPath (atomically: readers see the old file or the new
// one, never a mix) and syncs the folder. Returns 1 on success. On 0 (errno
// says why) finalPath is untouched and tmpPath is left for the caller to
// delete.
int CommitFile(std::string_view tmpPath, std::string_view finalPath);

// Makes the file writable and deletes it; 1 if no file of that name exists
// afterwards (also when there was none), else 0.
int DeleteFileAt(std::string_view path);

// For a game without a data folder (its files are named relative to the
// current folder, which is the data folder once start-up could enter it):
// while error is not 0, every file named by a relative path is refused as if
// the system had refused it with that errno, so loads find nothing and saves
// fail with their usual line instead of writing wherever the game was started.
// 0 allows them again. Embedded files and absolute paths are not affected.
void RefuseRelativePaths(int error);

// Makes a folder (one level) unless it is there already: 1 when it is there
// afterwards, 0 (errno set) when it cannot be, or a relative path is refused.
int MakeFolderAt(std::string_view path);
// The names of the plain files in a folder, sorted; empty when it cannot be
// read (or a relative path is refused).
std::vector<std::string> FilesInFolder(std::string_view path);

// Writes a diagnostic line to standard output.
void PrintLine(std::string_view text);
// Drops the diagnostic lines while set (the fuzzers run loaders millions of
// times); they are written again once it is cleared.
void SetPrintLineQuiet(bool quiet);
