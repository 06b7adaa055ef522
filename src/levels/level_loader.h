// Builds one level from the level script: the level image that forms the
// scenery, and the rocks, bouncers, blocks, spikes and items of the level in
// the object lists.
#pragma once

#include <span>
#include <string>

#include "levels/level_script.h"

// Loads level 1..30 of the game's script. Records are searched from the first
// one on every call, and every record before the requested one is built in
// full and then discarded, so that what remains is the requested record's
// objects, image, time, pool and teleporters. A "player" entry moves the player
// only in the requested record. Any other level number is refused with a line
// on standard output, and nothing changes; returns false then.
bool LoadLevel(int levelNumber);
// The same over any table laid out like the script, whose level section starts
// at item sectionStart (tests). Returns false when the table ends before the
// requested record.
bool LoadLevelFrom(std::span<const ScriptItem> items, std::size_t sectionStart, int levelNumber);
