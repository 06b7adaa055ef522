#include "levels/level_loader.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/collision.h"
#include "engine/image.h"
#include "engine/random.h"
#include "objects/bonus.h"
#include "objects/bouncer.h"
#include "objects/rock.h"
#include "objects/scenery.h"
#include "shell/game_state.h"

TImage* imgLevel = nullptr;
std::string bonusPool;
int teleportsOn = 0;
FieldPoint teleportA;
FieldPoint teleportB;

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

void DropBonus(int x, int y) {
  int lying[16] = {};
  bonuses.Walk<TBonus>([&](TBonus* b) {
    if (b->kind >= 0 && b->kind < 16) ++lying[b->kind];
  });
  if (bonusPool.empty()) return;
  const int i = RandomInt(1, static_cast<int>(bonusPool.size()));
  int kind = static_cast<unsigned char>(bonusPool[i - 1]) - 'A';
  bonusPool.erase(static_cast<std::size_t>(i - 1), 1);

  // A weapon already lying becomes a coin; a weapon already held drops nothing.
  if (kind >= BONUS_WEAPON1 && kind <= BONUS_WEAPON4 && lying[kind] != 0) kind = BONUS_COIN;
  if (player && player->weapon == kind + 1) kind = -1;
  // Fire-rate letters that cannot change the rate turn into the other one.
  if (player && kind == BONUS_FASTER && player->fireDelay <= 5) kind = BONUS_SLOWER;
  if (player && kind == BONUS_SLOWER && player->fireDelay >= 10) kind = BONUS_FASTER;
  // A power-up already running or lying becomes a coin.
  if (player && kind >= BONUS_SHIELD && kind <= BONUS_SLOW) {
    const int running[] = {player->shieldTicks, player->freezeTicks, player->bombTicks, player->reverseTicks,
                           player->slowTicks};
    if (running[kind - BONUS_SHIELD] != 0 || lying[kind] != 0) kind = BONUS_COIN;
  }
  if (kind < 0 || kind > BONUS_LIFE) return;

  auto bonus = std::make_unique<TBonus>();
  bonus->x = x;
  bonus->y = y;
  bonus->fallSpeed = 1;
  bonus->life = 1.7f;
  bonus->fadeRate = 0.01f;
  bonus->kind = kind;
  bonuses.Append(std::move(bonus));
}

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
