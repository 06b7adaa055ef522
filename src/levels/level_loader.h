// Builds one level from the level script: the level image that forms the
// scenery, and the rocks, bouncers, blocks, spikes and items of the level in
// the object lists.
#pragma once

#include <span>
#include <string>

#include "levels/level_script.h"

struct TImage;

// The current level image: 480 x 240, masked, handle at the top-left corner;
// drawn at scale 2 it covers the 960 x 480 play-field.
extern TImage* imgLevel;
// Letters still to be dropped by breaking rocks.
extern std::string bonusPool;
// The teleporter pair of the level, when teleportsOn is 1.
struct FieldPoint {
  float x = 0;
  float y = 0;
};
extern int teleportsOn;
extern FieldPoint teleportA;
extern FieldPoint teleportB;

// Drops one letter of bonusPool as a bonus at (x, y), where a rock broke: a
// letter drawn at random and removed from the pool, turned into a coin or into
// nothing where it would double what the player has or what already lies in
// the field. A blank (or a cancelled weapon) drops nothing but is used up.
void DropBonus(int x, int y);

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
