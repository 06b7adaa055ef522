// Recorded games played again: headless as fast as the machine allows, to
// check that a recording ends as it claims, or in a window at the speed it
// was played, with its sound, to watch it.
#pragma once

#include <string>

// Exit codes of `zorbex --verify` (and of `--watch` where they apply).
enum ReplayExit : int {
  kReplayMatches = 0,       // every frame as recorded, ending with the recorded score and level
  kReplayDiffers = 1,       // the replay left the recording or ended with something else
  kReplayNoDisplay = 5,     // --watch: no window could be opened
  kReplayUnreadable = 3,    // the file cannot be read, is damaged or is not a recording
  kReplayOtherVersion = 4,  // recorded by another version of the game
};

// Plays the recording headless and prints what it ended with on standard
// output, one "name value" line each: score, level, frames, matches. A replay
// that leaves its recording stops at the first frame that shows it.
int VerifyRecording(const std::string& path);
// Plays the recording in a window. Escape or closing the window ends it; so
// does its end.
int WatchRecording(const std::string& path);
