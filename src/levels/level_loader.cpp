#include "levels/level_loader.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/collision.h"
#include "engine/image.h"
#include "engine/random.h"
#include "objects/bonus.h"
#include "objects/bouncer.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "objects/scenery.h"
#include "world/game_state.h"

namespace {

constexpr int kListEnd = 255;  // a pair with this column ends a cell list; no column this high is a cell

// The number a record is known by: the last two characters of its name.
int RecordNumber(const std::string& name) {
  const std::string digits = name.size() > 2 ? name.substr(name.size() - 2) : name;
  return std::atoi(digits.c_str());
}

void LoadLevelImage(const std::string& file) {
  SetAutoCentreHandles(0);
  TImage* image = LoadSprite("incbin::levels\\" + file, IMG_MASKED);
  SetSpriteHandle(image, 0, 0);
  if (imgLevel != nullptr) FreeImage(imgLevel);
  imgLevel = image;
}

// Reads col, row pairs up to the terminating pair and calls make(col, row) for
// each cell.
template <class Make>
void ReadCells(ScriptCursor& cursor, Make&& make) {
  for (;;) {
    const int col = cursor.ReadWhole();
    const int row = cursor.ReadWhole();
    if (col == kListEnd || cursor.pastEnd) return;
    if (col < kListEnd) make(col, row);
  }
}

void ReadEntry(ScriptCursor& cursor, const std::string& keyword, bool requested) {
  if (keyword == "player") {
    // In another record the two operands are read next as unknown keywords.
    if (requested && player) {
      player->x = cursor.ReadWhole();
      player->y = cursor.ReadWhole();
    }
  } else if (keyword == "bonuses") {
    bonusPool = cursor.ReadText();
  } else if (keyword == "rock") {
    const int x = cursor.ReadWhole(), y = cursor.ReadWhole();
    const int dx = cursor.ReadWhole(), dy = cursor.ReadWhole();
    const int size = cursor.ReadWhole();
    NewRock(x, y, dx, dy, size);
  } else if (keyword == "item") {
    auto item = std::make_unique<TBonus>();
    item->kind = cursor.ReadWhole();
    item->x = static_cast<int>(cursor.ReadReal() * 32.0f - 16.0f);
    item->y = cursor.ReadWhole() * 16;
    item->life = 1.0f;
    bonuses.Append(std::move(item));
  } else if (keyword == "bouncer") {
    const int x = cursor.ReadWhole(), y = cursor.ReadWhole(), speed = cursor.ReadWhole();
    NewBouncer(x, y, speed);
  } else if (keyword == "time") {
    timeLeft = cursor.ReadWhole();
  } else if (keyword == "blocks" || keyword == "blocks2" || keyword == "barrier") {
    const int kind = keyword == "blocks" ? BLOCK_PLAIN : keyword == "blocks2" ? BLOCK_MARKED : BLOCK_BARRIER;
    ReadCells(cursor, [&](int col, int row) { blocks.Append(std::make_unique<TBlock>(col, row, kind)); });
  } else if (keyword == "spikes") {
    ReadCells(cursor, [&](int col, int row) { spikes.Append(std::make_unique<TSpike>(col, row)); });
  } else if (keyword == "teleport") {
    teleportsOn = 1;
    const float a = cursor.ReadReal(), b = cursor.ReadReal();
    const float c = cursor.ReadReal(), d = cursor.ReadReal();
    teleportA = {a * 32 - 16, b * 16};
    teleportB = {c * 32 - 16, d * 16};
  }
  // Anything else is skipped; the next item is read as a keyword again.
}

}  // namespace

bool LoadLevelFrom(std::span<const ScriptItem> items, std::size_t sectionStart, int levelNumber) {
  ScriptCursor cursor(items);
  cursor.Seek(sectionStart);
  for (;;) {
    // The previous record's objects may still be named by this frame's
    // collision layers; nothing may test against them once they are gone.
    ClearCollisionLayers(0);
    teleportsOn = 0;
    ClearObjectLists();
    ReleaseRemovedObjects();

    const std::string name = cursor.ReadText();
    const std::string image = cursor.ReadText();
    if (cursor.pastEnd) {
      std::printf("LoadLevel: the level script has no record for level %d\n", levelNumber);
      std::fflush(stdout);
      return false;
    }
    const int number = RecordNumber(name);
    LoadLevelImage(image);
    for (;;) {
      const std::string keyword = cursor.ReadText();
      if (keyword == "end" || cursor.pastEnd) break;
      ReadEntry(cursor, keyword, number == levelNumber);
    }
    if (number == levelNumber) return true;
  }
}

bool LoadLevel(int levelNumber) {
  if (levelNumber < 1 || levelNumber > kLevelCount) {
    std::printf("LoadLevel: there is no level %d; levels run from 1 to %d\n", levelNumber, kLevelCount);
    std::fflush(stdout);
    return false;
  }
  return LoadLevelFrom(LevelScriptItems(), kLevelSectionStart, levelNumber);
}
