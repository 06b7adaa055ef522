#include "harness/autoplay.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "controls/controls.h"
#include "engine/degrees.h"
#include "engine/image.h"
#include "engine/input.h"
#include "objects/bonus.h"
#include "objects/bouncer.h"
#include "objects/player.h"
#include "objects/rock.h"
#include "objects/scenery.h"
#include "objects/shot.h"
#include "world/game_state.h"

namespace {

constexpr int kBackspace = 8;
constexpr int kReturn = 13;
constexpr int kEscape = 27;

using Action = VirtualPlatform::Action;

// Keys the configuration screens may bind: never Escape, which would pause
// (and quit) a game at every step, nor Return.
constexpr int kBindableKeys[] = {'A', 'D', 'F', 'J', 'K', 'S', 'W', 'X', 'Z', '1', '2', 32, 37, 38, 39, 40, 160, 162};

// What the name entry gets typed (besides backspaces): letters of both cases,
// digits, and signs it takes or refuses.
constexpr std::string_view kTyped = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -.,;:!?#@";

bool Usable(int key) { return key > 0 && key < 256 && key != kEscape; }

// The scenery as the steering sees it: the level image at scale 2 and the
// cells of the blocks, barriers and spikes. Blocks that a shot removes are told
// apart, since firing at them opens the way.
class SceneryView {
 public:
  enum Way { kClear, kBlocks, kWall };

  SceneryView() {
    blocks.Walk<TBlock>([this](TBlock* b) { Mark(b->col, b->row, b->kind == BLOCK_PLAIN ? kBlocks : kWall); });
    spikes.Walk<TSpike>([this](TSpike* s) {
      Mark(s->col, s->row, kWall);
      Mark(s->col, s->row + 1, kWall);
    });
  }

  Way At(int x, int y) const {
    if (x < 0 || y < 0 || x >= kFieldW || y >= kFieldH) return kWall;
    if (imgLevel != nullptr && !imgLevel->frames.empty()) {
      const TPixmap& p = imgLevel->frames[0];
      const int ix = x / 2, iy = y / 2;
      if (ix < p.width && iy < p.height && (p.pixels[static_cast<std::size_t>(iy * p.pitch + ix)] >> 24) >= 128) return kWall;
    }
    return cells_[static_cast<std::size_t>((y / 16) * 30 + x / 32)];
  }

  // The worst of what lies on the line from (x0, y0) towards (x1, y1), short of
  // its last `spare` pixels (the target's own size).
  Way Line(float x0, float y0, float x1, float y1, float spare) const {
    const float length = std::hypot(x1 - x0, y1 - y0);
    Way worst = kClear;
    for (float t = 0; t + spare < length; t += 4) {
      const float f = t / std::max(length, 1.0f);
      worst = std::max(worst, At(static_cast<int>(x0 + (x1 - x0) * f), static_cast<int>(y0 + (y1 - y0) * f)));
      if (worst == kWall) break;
    }
    return worst;
  }

  // Anything in the rectangle [x0, x1) x [y0, y1), looked at every 4 pixels.
  bool Any(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; y += 4)
      for (int x = x0; x < x1; x += 4)
        if (At(x, y) != kClear || At(std::min(x + 3, x1 - 1), std::min(y + 3, y1 - 1)) != kClear) return true;
    return false;
  }
  // Whether anything lies on the vertical line of `length` pixels down from
  // (x, y), or on the horizontal one right of it: the probes a rock bounces on.
  bool Column(int x, int y, int length) const {
    for (int i = 0; i < length; i += 4)
      if (At(x, y + i) != kClear) return true;
    return At(x, y + length - 1) != kClear;
  }
  bool Row(int x, int y, int length) const {
    for (int i = 0; i < length; i += 4)
      if (At(x + i, y) != kClear) return true;
    return At(x + length - 1, y) != kClear;
  }
  // The worst under a shot's 5 x 5 box, at its corners and centre.
  Way Shot(float x, float y) const {
    const int x0 = static_cast<int>(x - 2), y0 = static_cast<int>(y - 2);
    return std::max({At(x0, y0), At(x0 + 4, y0), At(x0, y0 + 4), At(x0 + 4, y0 + 4), At(x0 + 2, y0 + 2)});
  }
  // Anything in the rectangle, looked at every pixel: for a box that only
  // grazes the scenery.
  bool AnyExact(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (At(x, y) != kClear) return true;
    return false;
  }
  // The player's box at (x, y) is free, or has ground just under it.
  bool BoxFree(int x, int y) const { return !Any(x - 20, y - 50, x + 20, y + 18); }
  bool Ground(int x, int y) const { return Any(x - 20, y + 18, x + 20, y + 22); }
  bool BoxFreeExact(int x, int y) const { return !AnyExact(x - 20, y - 50, x + 20, y + 18); }

 private:
  static constexpr int kFieldW = 960, kFieldH = 480;
  void Mark(int col, int row, Way way) {
    if (col < 1 || col > 30 || row < 1 || row > 30) return;
    Way& cell = cells_[static_cast<std::size_t>((row - 1) * 30 + col - 1)];
    cell = std::max(cell, way);
  }
  std::array<Way, 900> cells_{};
};

// The steering follows a shot for this many ticks (it crosses the field in
// 60), fired when the gun is ready (at most 12 ticks away) or up to kLook
// ticks later.
constexpr int kFlight = 64;
constexpr int kLook = 8;
constexpr int kAhead = kFlight + 12 + kLook;
constexpr int kShortRange = 12;  // ticks a short-range shot flies
constexpr int kIdleFrames = 50;  // a second without a shot that hits: fire anyway
constexpr int kIdleBeforeMoving = 25;  // half a second of it: look for a better place
constexpr int kWayLookEvery = 50;      // and at most once a second; so for a pad, failing a way
constexpr int kBackThroughPad = 100;   // frames after coming through a teleporter before going back

// Where a rock will be in each of the coming ticks, bouncing off the scenery
// on the rock's own one-pixel probes at its leading edges.
struct RockPath {
  float radius = 0;  // what a shot's box must come within: the rock's outline, a little inside
  int hitsLeft = 0;  // hits that break it, less those of shots already on their way
  std::array<float, kAhead + 1> x{}, y{};
};

// Where a bouncer will be: it turns at scenery and swallows shots.
struct BouncerPath {
  int y = 0;
  std::array<int, kAhead + 1> x{};
};

// How a shot ends: the rock path it meets first (-1 for none) and the tick it
// does so.
struct Flight {
  int path = -1;
  int tick = 0;
};

// The gun's view of the coming ticks: where the rocks will be and which of
// the sixteen aims would meet one.
class Gunner {
 public:
  explicit Gunner(const SceneryView& scenery) : scenery_(scenery) {
    const int frozen = player->freezeTicks;  // ticks in which the rocks stand still
    rocks.Walk<TRock>([&](TRock* r) {
      if (r->hitPoints <= 0) return;  // breaks in the next tick
      RockPath& p = paths_.emplace_back();
      p.radius = r->scale * 44 + 2;
      p.hitsLeft = static_cast<int>(std::ceil(r->hitPoints));
      float x = r->x, y = r->y, dx = r->dx, dy = r->dy;
      const int d = static_cast<int>(r->scale * 110);
      const int h = static_cast<int>(d * 0.5);
      for (int k = 0; k <= kAhead; ++k) {
        p.x[static_cast<std::size_t>(k)] = x;
        p.y[static_cast<std::size_t>(k)] = y;
        if (k < frozen) continue;
        const int sx = Sign(dx), sy = Sign(dy);
        if (sx != 0 && scenery.Column(static_cast<int>(x + static_cast<float>(h * sx) + dx), static_cast<int>(y - static_cast<float>(h)), d)) dx = -dx;
        if (sy != 0 && scenery.Row(static_cast<int>(x - static_cast<float>(h)), static_cast<int>(y + static_cast<float>(h * sy) + dy), d)) dy = -dy;
        x += dx;
        y += dy;
      }
    });
    bouncers.Walk<TBouncer>([&](TBouncer* b) {
      BouncerPath& p = bouncers_.emplace_back();
      p.y = b->y;
      int x = b->x, speed = b->speed;
      for (int k = 0; k <= kAhead; ++k) {
        p.x[static_cast<std::size_t>(k)] = x;
        if (scenery.Any(x - 16 + speed, b->y - 16, x + 17 + speed, b->y + 17)) speed = -speed;
        if (k >= frozen) x = std::clamp(x + speed, 20, 940);
      }
    });
    // Shots already on their way take their hits first.
    shots.Walk<TShot>([&](TShot* shot) {
      const int range = player->weapon == 3 ? std::max(1, kShortRange - shot->age) : 0;
      const Flight f = Fly(0, shot->x, shot->y, shot->angle, shot->kind, range);
      if (f.path >= 0) --paths_[static_cast<std::size_t>(f.path)].hitsLeft;
    });
  }

  // How many rocks that still need hits lie in clear line from the gun of a
  // player at (x, y), `ticks` from now.
  int Visible(int x, int y, int ticks) const {
    const auto k = static_cast<std::size_t>(std::min(ticks, kAhead));
    int seen = 0;
    for (const RockPath& p : paths_) {
      const auto gunX = static_cast<float>(x), gunY = static_cast<float>(y - 20);
      if (p.hitsLeft > 0 && scenery_.Line(gunX, gunY, p.x[k], p.y[k], p.radius) == SceneryView::kClear) ++seen;
    }
    return seen;
  }

  // The aim direction (0..15) of the earliest hit for a shot fired `wait`
  // ticks from now with the player at (x, y) after that tick's move, or -1;
  // `when` gets the ticks from now to the hit.
  int Aim(int x, int y, int wait, int& when) const {
    const int weapon = player->weapon;
    const int kind = weapon == 3 ? SHOT_SHORT : weapon == 4 ? SHOT_HOMING : SHOT_STANDARD;
    const int range = weapon == 3 ? kShortRange : 0;
    int aim = -1;
    when = kAhead + 1;
    for (int dir = 0; dir < 16; ++dir) {
      const double heading = 180.0 - dir * 22.5;
      const auto sx = static_cast<float>(x + 20 * SinDeg(heading));
      const auto sy = static_cast<float>((y - 21) + 20 * CosDeg(heading));
      const Flight f = Fly(wait, sx, sy, static_cast<float>(heading), kind, range);
      if (f.path >= 0 && wait + f.tick < when) {
        when = wait + f.tick;
        aim = dir;
      }
    }
    return aim;
  }

 private:
  // Flies a shot as its update does, from `start` ticks ahead: in each tick
  // it moves, then meets the rocks where they were drawn, one tick behind,
  // then the scenery. `range` is the ticks a short-range shot has left (0:
  // unlimited).
  Flight Fly(int start, float x, float y, float angle, int kind, int range) const {
    for (int k = 1; k <= kFlight && start + k <= kAhead; ++k) {
      const auto now = static_cast<std::size_t>(start + k), drawn = now - 1;
      float speed = 16;
      if (kind == SHOT_HOMING) {
        // Turns 3 degrees a tick towards the nearest rock.
        speed = 8;
        if (angle < 0) angle += 360;
        int best = 1000;
        const RockPath* chase = nullptr;
        for (const RockPath& p : paths_) {
          const int a = static_cast<int>(std::fabs(x - p.x[now])), b = static_cast<int>(std::fabs(y - p.y[now]));
          const int distance = static_cast<int>(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b));
          if (distance < best) {
            best = distance;
            chase = &p;
          }
        }
        if (chase != nullptr) {
          const double t = static_cast<int>(Atan2Deg(x - std::trunc(chase->x[now]), y - std::trunc(chase->y[now])));
          angle += SinDeg(t) * CosDeg(angle) - CosDeg(t) * SinDeg(angle) >= 0 ? -3.0f : 3.0f;
        }
      }
      x += speed * static_cast<float>(SinDeg(angle));
      y += speed * static_cast<float>(CosDeg(angle));
      for (std::size_t i = 0; i < paths_.size(); ++i) {
        const RockPath& p = paths_[i];
        if (p.hitsLeft > 0 && std::hypot(x - p.x[drawn], y - p.y[drawn]) < p.radius) return {static_cast<int>(i), k};
      }
      for (const BouncerPath& b : bouncers_) {
        if (std::abs(b.x[now] - static_cast<int>(x)) < 16 && std::abs(b.y - static_cast<int>(y)) < 16) return {-1, k};
      }
      if (scenery_.Shot(x, y) != SceneryView::kClear || (range != 0 && k >= range)) return {-1, k};
    }
    return {-1, kFlight};
  }

  const SceneryView& scenery_;
  std::vector<RockPath> paths_;
  std::vector<BouncerPath> bouncers_;
};

// Roughly where the player will be `ticks` ticks from now, walking `away`
// (-1, 0, 1) at `step` pixels a tick, and holding jump or not: walls stop him,
// he falls and lands, a ceiling ends a rise. Cheap enough for every frame;
// Body below follows his movement exactly.
struct Stride {
  int x, y;
};
Stride Walk(const SceneryView& scenery, int away, int step, bool jump, int ticks) {
  int x = player->x, y = player->y;
  float dy = player->dy;
  for (int t = 0; t < ticks; ++t) {
    if (away != 0 && scenery.BoxFree(x + away * step, y)) x += away * step;
    dy = std::min(dy + (dy < 0 && !jump ? 0.5f : 0.25f), 10.0f);
    const int rise = static_cast<int>(dy);
    if (jump && dy >= 0 && dy < 1 && scenery.Ground(x, y)) {
      dy = -7;
      y -= 7;
    } else if (rise != 0 && scenery.BoxFree(x, y + rise)) {
      y += rise;
    } else if (rise != 0) {
      dy = rise > 0 ? 0 : 0.25f;
    }
  }
  return {x, y};
}

// The scenery as a table of sums over the field's pixels: whether a box of any
// size holds anything solid, exactly and at once. Outside the field is solid.
class SolidSums {
 public:
  explicit SolidSums(const SceneryView& scenery) : sums_(static_cast<std::size_t>((kW + 1) * (kH + 1))) {
    for (int y = 0; y < kH; ++y) {
      int row = 0;
      for (int x = 0; x < kW; ++x) {
        row += scenery.At(x, y) != SceneryView::kClear ? 1 : 0;
        Sum(x + 1, y + 1) = Sum(x + 1, y) + row;
      }
    }
  }
  bool Hits(int x, int y, int w, int h) const {
    if (x < 0 || y < 0 || x + w > kW || y + h > kH) return true;
    return Sum(x + w, y + h) - Sum(x, y + h) - Sum(x + w, y) + Sum(x, y) != 0;
  }

 private:
  static constexpr int kW = 960, kH = 480;
  int& Sum(int x, int y) { return sums_[static_cast<std::size_t>(y * (kW + 1) + x)]; }
  int Sum(int x, int y) const { return sums_[static_cast<std::size_t>(y * (kW + 1) + x)]; }
  std::vector<int> sums_;
};

// The player's body as his update moves it: walls and 2-pixel steps, gravity,
// landing on a row line, heads against ceilings, jumps from the ground.
struct Body {
  int x = 0, y = 0;
  float dy = 0;

  void Tick(const SolidSums& solid, int dx, bool jump) {
    if (dx != 0 && solid.Hits(x - 20 + dx, y - 50 + static_cast<int>(dy), 40, 68)) {
      if (!solid.Hits(x - 20 + dx, y - 52 + static_cast<int>(dy), 40, 68)) {
        y -= 2;
      } else {
        dx = 0;
      }
    }
    dy = std::min(dy + (dy < 0 && !jump ? 0.5f : 0.25f), 10.0f);
    bool moveY = true;
    if (static_cast<int>(dy) > 0) {
      if (solid.Hits(x - 20 + dx, y - 50 + static_cast<int>(dy), 40, 68)) {
        if (dy > 2) {
          y = (y / 16 + 1) * 16 - 2;
          for (int i = 0; i < 7 && solid.Hits(x - 20, y - 50, 40, 68); ++i) y -= 2;
        }
        dy = 0;
      }
    } else if (dy < 0 && solid.Hits(x - 20 + dx, static_cast<int>(static_cast<float>(y - 50) + dy), 40, 68)) {
      moveY = false;
      dy = 0.25f;
    }
    const bool airborne = static_cast<int>(dy) != 0 || !solid.Hits(x - 20 + dx, y - 50 + static_cast<int>(dy), 40, 70);
    if (jump && !airborne && solid.Hits(x - 20, y - 49, 40, 69)) dy = -7;
    x += dx;
    if (moveY) y = static_cast<int>(static_cast<float>(y) + dy);
  }
};

// Letters worth a walk: a faster gun, the freeze and the bomb, and the single
// gun back from the short-range or homing one. Letters to keep clear of: a
// slower gun, reversed or slowed walking, and those two guns, which fire
// slower or not far. The death letter and the rest do not matter to a player
// who cannot die, or not much.
bool Wanted(const TBonus& b) {
  switch (b.kind) {
    case BONUS_FASTER: return player->fireDelay > 5;
    case BONUS_FREEZE:
    case BONUS_BOMB: return true;
    case BONUS_WEAPON1:
    case BONUS_WEAPON2: return player->weapon > 2;
    default: return false;
  }
}
bool Unwanted(const TBonus& b) {
  switch (b.kind) {
    case BONUS_SLOWER: return player->fireDelay < 10;
    case BONUS_REVERSE:
    case BONUS_SLOW: return true;
    case BONUS_WEAPON3:
    case BONUS_WEAPON4: return player->weapon != b.kind + 1;
    default: return false;
  }
}

// Whether a player at (x, y) would pick up the bonus now or, falling, in the
// next tick.
bool Picks(const TBonus& b, int x, int y) {
  const int by = b.y + (b.fallSpeed >= 2 ? b.fallSpeed : 0);
  return std::abs(x - b.x) < 40 && std::abs(y - by) < 45;
}

// Whether a player at (x, y) would pick up an unwanted letter. Placed letters
// lie there for good, so they are not kept clear of.
bool Spoils(int x, int y) {
  bool spoils = false;
  bonuses.Walk<TBonus>([&](TBonus* b) { spoils = spoils || (b->fadeRate > 0 && Unwanted(*b) && Picks(*b, x, y)); });
  return spoils;
}

// Whether a player standing at (x, y) is within reach of a teleporter pad.
bool OnPad(const FieldPoint& pad, int x, int y) {
  return std::fabs(pad.x - static_cast<float>(x)) < 25 && std::fabs(pad.y - static_cast<float>(y - 20)) < 50;
}

// Walks (-1, 0, 1) and jumps, a tick each: a way for the player.
using Moves = std::vector<std::pair<int, bool>>;

// Tries the player's own movement from where he stands: walking one way or
// standing for a while, then either stopping or holding jump while walking one
// way from some tick on. A try ends as soon as `goal(body)` is met, and the
// shortest such try wins; failing any, the one whose end, standing, `rating`
// (body, ticks) rates highest, if above `least`. Tries that pass a teleporter
// pad are dropped unless `pads`.
template <class Goal, class Rating>
Moves FindWay(const SolidSums& solid, int step, bool pads, Goal goal, Rating rating, int least) {
  constexpr int kJumpTicks = 30, kAfterTicks = 30;
  const Body start{player->x, player->y, player->dy};
  Moves best, moves;
  bool bestReaches = false;
  int bestRating = least;
  for (int walk : {0, -1, 1}) {
    for (int walkTicks = 0; walkTicks <= 60; walkTicks += 4) {
      if (walk == 0 && walkTicks > 0) break;
      for (int glide : {2, -1, 1, 0}) {  // 2: no jump
        for (int delay = 0; delay <= 20; delay += 4) {
          if ((glide == 0 || glide == 2) && delay > 0) break;
          Body b = start;
          moves.clear();
          bool reaches = false, dropped = false;
          const int total = walkTicks + (glide == 2 ? kAfterTicks : kJumpTicks + kAfterTicks);
          for (int t = 0; t < total && !reaches && !dropped; ++t) {
            const bool jumping = glide != 2 && t >= walkTicks && t < walkTicks + kJumpTicks;
            const int move = t < walkTicks ? walk : glide != 2 && t >= walkTicks + delay ? glide : 0;
            moves.emplace_back(move, jumping);
            b.Tick(solid, move * step, jumping);
            reaches = goal(b);
            if (!pads && teleportsOn != 0 && (OnPad(teleportA, b.x, b.y) || OnPad(teleportB, b.x, b.y))) dropped = true;
            if (bestReaches && moves.size() >= best.size()) dropped = true;
          }
          if (dropped) continue;
          if (reaches && (!bestReaches || moves.size() < best.size())) {
            best = moves;
            bestReaches = true;
          } else if (!bestReaches && !reaches && b.dy >= 0 && b.dy < 1 && solid.Hits(b.x - 20, b.y + 18, 40, 2)) {
            const int r = rating(b, static_cast<int>(moves.size()));
            if (r > bestRating) {
              best = moves;
              bestRating = r;
            }
          }
        }
      }
    }
  }
  return best;
}

}  // namespace

Autoplay::Autoplay(VirtualPlatform& platform, unsigned seed, bool steerOnly)
    : platform_(platform), rng_(seed), steerOnly_(steerOnly) {}

bool Autoplay::Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

int Autoplay::Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

void Autoplay::Step(int frame) {
  frame_ = frame;
  if (screen_ != currentScreen) {
    screen_ = currentScreen;
    screenFrames_ = 0;
    dwell_ = 0;
    busyUntil_ = 0;
    randomFrames_ = 0;
    ReleaseEverything();
  }
  ++screenFrames_;
  if (screen_ == "title") {
    Title();
  } else if (screen_ == "play") {
    Play();
  } else if (screen_ == "pause") {
    Pause();
  } else if (screen_ == "config") {
    Configure();
  } else if (screen_ == "scores") {
    Scores();
  } else if (screen_ == "name") {
    NameEntry();
  } else if (screen_ == "ending") {
    Ending();
  } else if (screen_ == "message") {
    Message();
  }
}

// ---- Screens ----

void Autoplay::Title() {
  if (screenFrames_ == 1) dwell_ = Uniform(3, 60);
  if (screenFrames_ < dwell_ || frame_ < busyUntil_) return;
  dwell_ = screenFrames_ + Uniform(5, 40);  // the next choice, unless this one leaves the title
  if (steerOnly_) {
    if (controlScheme != SCHEME_KEYBOARD_MOUSE) {
      Click(155, 245);
    } else {
      StartGame();
    }
    return;
  }
  const int roll = Uniform(1, 100);
  if (roll <= 45) {
    // Back towards the mouse-aimed scheme, which clears levels best, half the time.
    if (controlScheme != SCHEME_KEYBOARD_MOUSE && Chance(0.5)) {
      Click(155, 245);
    } else {
      StartGame();
    }
  } else if (roll <= 57) {
    Click(155, 245);  // the next control scheme
  } else if (roll <= 66) {
    Click(335, 245);  // the configuration screen of the scheme
  } else if (roll <= 75) {
    Click(480, 315);  // the score tables
  } else if (roll <= 81) {
    Click(100 * Uniform(1, 3), 325);  // an effects level
  } else if (roll <= 85) {
    Click(Chance(0.5) ? 445 : 545, 245);  // load or save the controls
  } else if (roll <= 92) {
    const int port = Uniform(0, kPads - 1);
    if (pads_[port].plugged) {
      Unplug(port);
    } else {
      Plug(port);
    }
  } else {
    MouseTo(Uniform(0, 639), Uniform(0, 479));
  }
}

void Autoplay::StartGame() {
  switch (controlScheme) {
    case SCHEME_KEYBOARD_MOUSE:
      Click(Uniform(40, 600), Uniform(360, 470), 1, Uniform(1, 6));  // below the buttons
      break;
    case SCHEME_KEYBOARD_ONLY:
      if (Usable(keyFire)) {
        Tap(keyFire);
      } else {
        Click(155, 245);
      }
      break;
    default:
      // A pad at every port, whichever the game counts as its joypad; the
      // joypad scheme starts with its fire button, the dual-analogue one
      // with any button.
      PlugAllPads();
      for (int port = 0; port < kPads; ++port) {
        const int button = controlScheme == SCHEME_JOYPAD ? joyFireButton : Uniform(0, 3);
        PadButton(port, button, true, 2);
        PadButton(port, button, false, 4);
      }
      busyUntil_ = frame_ + 5;
      break;
  }
}

void Autoplay::Play() {
  if (frame_ < busyUntil_) return;
  const bool live = introDelay == 0 && slideY == 0 && levelLost == 0 && !rocks.IsEmpty() && player;
  if (!live) {
    // Sliding, READY, or the attempt is over: hands off, now and then a pause.
    // A way worked out belongs to the attempt.
    HoldKeys({});
    StopFiring();
    way_.clear();
    idleFrames_ = 0;
    if (!steerOnly_ && slideY == 0 && Chance(0.0005)) Tap(kEscape);
    return;
  }
  if (steerOnly_) {
    Steer();
    return;
  }
  if (Chance(1.0 / 3000)) {
    // A pause, usually with the trigger let go first (held, it goes on at once).
    if (Chance(0.8)) StopFiring();
    Tap(kEscape, 2);
    busyUntil_ = frame_ + 3;
    return;
  }
  if (Chance(1.0 / 4000)) {
    const int port = Uniform(0, kPads - 1);
    if (pads_[port].plugged) {
      Unplug(port);
    } else {
      Plug(port);
    }
  }
  if (randomFrames_ > 0) {
    --randomFrames_;
    RandomPlay();
    return;
  }
  if (Chance(1.0 / 400)) randomFrames_ = Uniform(25, 200);
  Steer();
}

void Autoplay::Pause() {
  if (screenFrames_ == 1) dwell_ = Uniform(3, 80);
  if (screenFrames_ < dwell_ || frame_ < busyUntil_) return;
  dwell_ = screenFrames_ + 20;  // again later if the game is still paused
  if (Chance(0.1)) {
    Tap(kEscape);  // quits the game
  } else {
    ResumeFire();
  }
  busyUntil_ = frame_ + 5;
}

void Autoplay::Configure() {
  // A joypad screen with no joypad shows a notice for 100 frames and reads no
  // keys meanwhile; an Escape then would reach the title and end the program.
  if (screenFrames_ == 1) dwell_ = Uniform(110, 500);
  if (frame_ < busyUntil_) return;
  if (screenFrames_ >= dwell_) {
    Tap(kEscape);
    busyUntil_ = frame_ + 3;
    dwell_ = screenFrames_ + 30;
    return;
  }
  const bool keyboardScreen = controlScheme == SCHEME_KEYBOARD_MOUSE || controlScheme == SCHEME_KEYBOARD_ONLY;
  const int roll = Uniform(1, 100);
  if (roll <= 8) {
    Click(Uniform(0, 639), Uniform(0, 479), Chance(0.8) ? 1 : 2, Uniform(1, 8));
    // A key row, once clicked, waits for a key with no frame drawn; the
    // frame after the click's is still the same frame for the script.
    if (keyboardScreen) {
      const int key = kBindableKeys[Uniform(0, static_cast<int>(std::size(kBindableKeys)) - 1)];
      Key(key, true, 3);
      Key(key, false, 4);
    }
  } else if (roll <= 14) {
    RandomPadEvent();
  } else if (roll <= 16) {
    MouseTo(Uniform(0, 639), Uniform(0, 479));
  }
}

void Autoplay::Scores() {
  if (screenFrames_ == 1) dwell_ = Uniform(20, 300);
  if (frame_ < busyUntil_) return;
  if (screenFrames_ >= dwell_) {
    if (Chance(0.7)) {
      Tap(kEscape);
    } else {
      Click(Uniform(0, 639), Uniform(0, 400), 2, 1);
    }
    busyUntil_ = frame_ + 3;
    dwell_ = screenFrames_ + 20;
    return;
  }
  // The scroll arrows, the scroll bar and idle clicks; never the sync button
  // (y 415-465), which would go on line.
  const int roll = Uniform(1, 100);
  if (roll <= 6) {
    Click(590, 50, 1, Uniform(1, 30));
  } else if (roll <= 12) {
    Click(590, 390, 1, Uniform(1, 60));
  } else if (roll <= 15) {
    Click(590, Uniform(66, 372), 1, Uniform(1, 10));
  } else if (roll <= 18) {
    Click(Uniform(0, 639), Uniform(0, 400), 1, Uniform(1, 5));
  }
}

void Autoplay::NameEntry() {
  if (frame_ < busyUntil_) return;
  // A name of up to 24 characters, one a frame, then Return; again if the
  // entry is still open long after.
  if (screenFrames_ != 1 && screenFrames_ % 200 != 0) return;
  const int length = Uniform(0, 24);
  for (int i = 0; i < length; ++i) {
    const auto pick = static_cast<std::size_t>(Uniform(0, static_cast<int>(kTyped.size()) - 1));
    const int c = Chance(0.1) ? kBackspace : static_cast<unsigned char>(kTyped[pick]);
    Event(InputEventType::Char, c, 1 + i);
  }
  Key(kReturn, true, length + 2);
  Key(kReturn, false, length + 3);
  busyUntil_ = frame_ + length + 4;
}

void Autoplay::Ending() {
  if (screenFrames_ == 1) dwell_ = Chance(0.5) ? 0 : Uniform(30, 1500);  // 0: watched to the end
  if (screenFrames_ == dwell_) Tap(kEscape);
}

void Autoplay::Message() {
  // Timed messages need nothing; the scoreboard's retry question gets a no.
  if (screenFrames_ > 100 && screenFrames_ % 50 == 0) Tap('N');
}

// ---- Play ----

// Walks away from rocks about to pass close (unless he cannot be hurt, then
// right under them), jumps now and then, and when walking gets nowhere. It
// heads for the nearest rock it has a clear line to, else one behind blocks
// that shots remove, else the nearest; for a rock behind solid scenery it
// walks along its floor to where the line is clear, or (with the mouse) walks
// and jumps to where a rock is in clear line, or takes a teleporter, or fires
// into the blocks in the way. It fetches letters worth having from its floor
// and keeps clear of unwanted ones. With the mouse it fires only shots that
// will hit, and when none has offered itself for a while it looks for a
// better place; with the other schemes it leads the target with the aim.
void Autoplay::Steer() {
  const SceneryView scenery;
  std::optional<Gunner> gunner;  // with the mouse, whose aim is exact
  if (controlScheme == SCHEME_KEYBOARD_MOUSE) gunner.emplace(scenery);
  const TRock* target = nullptr;
  SceneryView::Way targetWay = SceneryView::kWall;
  float best = 1e9f;
  int away = 0;
  const auto px = static_cast<float>(player->x);
  const auto py = static_cast<float>(player->y - 25);
  const auto gunY = static_cast<float>(player->y - 20);
  rocks.Walk<TRock>([&](TRock* r) {
    const float d = std::hypot(r->x - px, r->y - py);
    const SceneryView::Way way = scenery.Line(px, gunY, r->x, r->y, r->scale * 50);
    if (way < targetWay || (way == targetWay && d < best)) {
      best = d;
      target = r;
      targetWay = way;
    }
    for (int t = 0; t <= 25 && away == 0; t += 5) {
      const float rx = r->x + r->dx * static_cast<float>(t);
      const float ry = r->y + r->dy * static_cast<float>(t);
      if (std::fabs(rx - px) < r->scale * 55 + 70 && std::fabs(ry - py) < r->scale * 55 + 60) away = rx < px ? 1 : -1;
    }
  });
  if (target == nullptr) return;
  // With nothing close, close in on a far target: a shorter shot misses less.
  // A player who cannot be hurt goes right under it, as long as the shot stays
  // clear.
  if (gameOverrides.invulnerable) away = 0;
  const float closeIn = gameOverrides.invulnerable ? 40 : 160;
  if (away == 0 && std::fabs(target->x - px) > closeIn) {
    const int dir = target->x > px ? 1 : -1;
    if (targetWay != SceneryView::kClear ||
        scenery.Line(px + static_cast<float>(dir * 16), gunY, target->x, target->y, target->scale * 50) == SceneryView::kClear) {
      away = dir;
    }
  }
  bool dig = false;
  bool toPad = false;
  bool following = false;  // on a way worked out by trying his movement
  const int stride = player->slowTicks != 0 ? 2 : 5;
  if (targetWay == SceneryView::kWall) {
    away = 0;
    digX_ = -1;
    // The nearest place along this floor with a clear (or blocks-only) shot,
    // kept for a while as the rock moves on; failing that, where there are no
    // teleporters to take, the nearest with nothing overhead.
    if (spotFrames_ == 0) {
      int open = -1;
      spotX_ = -1;
      for (int step = 16; step <= 480 && spotX_ < 0; step += 16) {
        for (int dir : {-1, 1}) {
          const int x = player->x + dir * step;
          if (x < 52 || x > 908 || !scenery.Ground(x, player->y)) continue;
          bool walkable = true;
          for (int on = player->x + dir * 8; walkable && dir * (x - on) >= 0; on += dir * 8) walkable = scenery.BoxFree(on, player->y);
          if (!walkable) continue;
          if (scenery.Line(static_cast<float>(x), gunY, target->x, target->y, target->scale * 50) != SceneryView::kWall) {
            spotX_ = x;
            break;
          }
          if (open < 0 && !scenery.Any(x - 20, player->y - 250, x + 20, player->y - 50)) open = x;
        }
      }
      if (spotX_ < 0 && teleportsOn == 0) spotX_ = open;
      spotFrames_ = spotX_ >= 0 ? 25 : 0;
    }
    // Failing a spot, with the mouse: a walk or a jump to where a rock lies
    // in clear line; then a teleporter, unless he has just come through one
    // (and would only go back); then the blocks.
    if (spotFrames_ == 0 && gunner && (way_.empty() || wayToPad_) && frame_ >= nextWayLook_) {
      nextWayLook_ = frame_ + kWayLookEvery;
      way_ = FindWay(
          SolidSums(scenery), stride, false, [](const Body&) { return false; },
          [&](const Body& b, int ticks) { return gunner->Visible(b.x, b.y, ticks) * 1000 + (player->y - b.y) - ticks / 4; },
          999);
      wayToPad_ = false;
    }
    if (spotFrames_ > 0) {
      --spotFrames_;
      if (std::abs(spotX_ - player->x) > 4) away = spotX_ > player->x ? 1 : -1;
    } else if (!way_.empty() && !wayToPad_) {
      // On the way found.
    } else if (teleportsOn != 0 && frame_ - teleportedAt_ > kBackThroughPad) {
      toPad = true;
    } else {
      dig = true;
    }
  } else {
    spotFrames_ = 0;
    if (targetWay == SceneryView::kBlocks) {
      // Shots remove the blocks: from one place under the rock, so that they
      // open one shaft and then fire up it; a new place once the shaft is
      // open and the rocks have moved well away from it. He walks no nearer
      // the side walls than 90 pixels.
      dig = true;
      const bool open = digX_ >= 0 && scenery.Line(static_cast<float>(digX_), gunY, static_cast<float>(digX_), target->y, 0) == SceneryView::kClear;
      if (digX_ < 0 || (open && std::abs(static_cast<float>(digX_) - target->x) > 160)) {
        digX_ = std::clamp(static_cast<int>(target->x), 90, 870);
      }
      away = std::abs(digX_ - player->x) > 4 ? (digX_ > player->x ? 1 : -1) : 0;
    }
  }

  if (toPad) {
    // To the nearer pad, by the first way found to come within its reach:
    // a walk, then a jump with a walk that may start later, tried out on the
    // player's own movement. Where no such way reaches it, one that lands him
    // nearer its height; failing that, along the floor when it is about level
    // with him, otherwise out from under whatever hangs over him, then a full
    // jump towards it.
    const FieldPoint& pad =
        std::hypot(teleportA.x - px, teleportA.y - py) < std::hypot(teleportB.x - px, teleportB.y - py) ? teleportA : teleportB;
    const int toward = pad.x > px ? 1 : -1;
    const float standY = pad.y - 2;  // where a player on the pad's ledge stands
    if (!wayToPad_) way_.clear();
    if (way_.empty() && climbFrames_ == 0 && frame_ >= nextWayLook_) {
      const auto height = [&](const Body& b) { return std::abs(b.y - static_cast<int>(standY)); };
      way_ = FindWay(
          SolidSums(scenery), stride, true, [&](const Body& b) { return OnPad(pad, b.x, b.y); },
          [&](const Body& b, int) { return -height(b); }, 16 - std::abs(player->y - static_cast<int>(standY)));
      wayToPad_ = true;
      if (way_.empty()) nextWayLook_ = frame_ + kWayLookEvery;
    }
    if (!way_.empty()) {
      following = true;
    } else if (climbFrames_ > 0) {
      --climbFrames_;
      away = toward;
    } else if (std::fabs(static_cast<float>(player->y) - standY) <= 30 || static_cast<float>(player->y) < standY) {
      away = toward;
    } else if (scenery.Any(player->x - 20, player->y - 162, player->x + 20, player->y - 50)) {
      away = -toward;
    } else {
      away = toward;
      climbFrames_ = 30;
      jumpFrames_ = 30;
    }
  } else if (wayToPad_ || dig) {
    way_.clear();
  }
  const TBonus* fetch = nullptr;
  if (!toPad && !dig) {
    // A letter worth having that lies, or will land, on his floor nearby.
    bonuses.Walk<TBonus>([&](TBonus* b) {
      if (!Wanted(*b) || std::abs(b->x - player->x) > 320 || Picks(*b, player->x, player->y)) return;
      const bool lands = b->y < player->y + 4 && !scenery.Any(b->x - 14, b->y + 14, b->x + 14, player->y + 18) &&
                         scenery.Ground(b->x, player->y);
      if (!lands) return;
      const int dir = b->x > player->x ? 1 : -1;
      for (int on = player->x + dir * 8; dir * (b->x - on) > 0; on += dir * 8) {
        if (!scenery.BoxFree(on, player->y)) return;
      }
      if (fetch == nullptr || std::abs(b->x - player->x) < std::abs(fetch->x - player->x)) fetch = b;
    });
    if (fetch != nullptr) {
      away = fetch->x > player->x ? 1 : -1;
      way_.clear();
    }
  }
  // With the mouse, when the gun has had nothing to hit for a while: a place a
  // walk or a jump away from which more rocks lie in clear line, or as many
  // from higher up (rocks fly above the floors; several jumps may be needed).
  if (gunner && !toPad && !dig && fetch == nullptr && way_.empty() && idleFrames_ >= kIdleBeforeMoving &&
      frame_ >= nextWayLook_) {
    nextWayLook_ = frame_ + kWayLookEvery;
    const int seen = gunner->Visible(player->x, player->y, 0);
    way_ = FindWay(
        SolidSums(scenery), stride, false, [](const Body&) { return false; },
        [&](const Body& b, int ticks) { return gunner->Visible(b.x, b.y, ticks) * 1000 + (player->y - b.y) - ticks / 4; },
        seen * 1000 + 15);
    wayToPad_ = false;
  }
  if (!toPad && !way_.empty()) following = true;
  if (following) {
    away = way_.front().first;
    jumpFrames_ = way_.front().second ? 1 : 0;
    way_.erase(way_.begin());
  }
  // A step that would take him onto a teleporter pad he does not want, or onto
  // an unwanted letter, is not taken.
  const auto stepAllowed = [&](int move) {
    if (move == 0) return true;
    const int x = player->x + move * stride;
    if (!toPad && teleportsOn != 0) {
      for (const FieldPoint* pad : {&teleportA, &teleportB}) {
        if (!OnPad(*pad, player->x, player->y) && OnPad(*pad, x, player->y)) return false;
      }
    }
    return !Spoils(x, player->y) || Spoils(player->x, player->y);
  };
  if (!stepAllowed(away)) {
    away = 0;
    way_.clear();
  }
  if (player->x < 90 && away < 0 && !toPad && !following) away = 1;
  if (player->x > 870 && away > 0 && !toPad && !following) away = -1;

  stuckFrames_ = away != 0 && player->x == lastX_ ? stuckFrames_ + 1 : 0;
  if (std::abs(player->x - lastX_) > 20) teleportedAt_ = frame_;  // no walk is that fast
  lastX_ = player->x;
  if (!following && (stuckFrames_ > 8 || Chance(0.01))) {
    if (jumpFrames_ == 0) jumpFrames_ = Uniform(3, 25);
    stuckFrames_ = 0;
  }
  bool jump = jumpFrames_ > 0;
  if (jumpFrames_ > 0) --jumpFrames_;
  // The first step of a jump is not checked against what is overhead: under
  // the edge of a ledge it wedges him into it. Wedged, he climbs out 7 pixels
  // a jump, letting go between them.
  if (following) {
    // A way worked out on his own movement: as it was tried.
  } else if (!scenery.BoxFreeExact(player->x, player->y)) {
    jump = frame_ % 2 == 0;
  } else if (jump && player->dy >= 0 && player->dy < 1) {
    const auto overhead = [&](int x) { return scenery.AnyExact(x - 20, player->y - 57, x + 20, player->y - 50); };
    const int ahead = player->x + away * 5;
    if (overhead(player->x) || (scenery.BoxFreeExact(ahead, player->y) && overhead(ahead))) jump = false;
  }

  // Where the target will be when a shot gets there, from the gun; into
  // blocks in the way, straight at them, so the shots dig one shaft.
  const float lead = best / 16;
  float tx = target->x + target->dx * lead;
  float ty = target->y + target->dy * lead;
  if (dig) {
    tx = target->y < gunY - 100 ? px : target->x;
    ty = target->y < gunY - 100 ? gunY - 200 : target->y;
  }
  const float ax = tx - static_cast<float>(player->x);
  const float ay = ty - static_cast<float>(player->y - 20);
  const float length = std::max(1.0f, std::hypot(ax, ay));

  std::array<bool, 256> keys{};
  auto want = [&keys](int key, bool on) {
    if (on && Usable(key)) keys[static_cast<std::size_t>(key)] = true;
  };
  switch (controlScheme) {
    case SCHEME_KEYBOARD_MOUSE: {
      // The pointer aims exactly, so the gun fires only when one of its
      // sixteen directions will meet a rock, pressed for the one tick in
      // which it can fire: a shot that would miss only holds the next one
      // back. The step of this tick is the one (the planned one, the other
      // way or none) that lets the gun hit soonest. It digs, and fires anyway
      // when nothing has offered itself for a while.
      const int wait = std::max(0, player->fireCooldown - 1);  // ticks before the gun can fire
      int aim = -1, fireAt = kAhead, hitAt = kAhead;
      const int planned = away;
      for (int move : {planned, 0, -1, 1}) {
        if (move != planned && (move == 0 ? planned == 0 : move == planned)) continue;
        if (move != planned && (following || toPad || climbFrames_ > 0)) break;
        if (!stepAllowed(move)) continue;
        for (int t = wait; t <= wait + kLook && t <= fireAt; ++t) {
          const Stride at = Walk(scenery, move, stride, jump && move == planned, t + 1);
          int when = 0;
          const int dir = gunner->Aim(at.x, at.y, t, when);
          if (dir < 0) continue;
          if (t < fireAt || (t == fireAt && when < hitAt)) {
            aim = dir;
            fireAt = t;
            hitAt = when;
            away = move;
          }
          break;
        }
      }
      if (away != planned) jump = false;
      want(keyLeft, (player->reverseTicks != 0 ? -away : away) < 0);
      want(keyRight, (player->reverseTicks != 0 ? -away : away) > 0);
      want(keyUp, jump);
      HoldKeys(keys);
      if (aim >= 0) {
        PointAlong(aim);
        MouseButton(1, fireAt == 0);
        if (fireAt == 0) idleFrames_ = 0;
      } else {
        MouseTo(static_cast<int>(tx) + scrollX, static_cast<int>(ty) + slideY);
        const bool fire = dig || ++idleFrames_ > kIdleFrames;
        MouseButton(1, fire);
        if (fire && wait == 0) idleFrames_ = 0;
      }
      break;
    }
    case SCHEME_KEYBOARD_ONLY:
      // Fire holds the aim while walking; looking up turns it.
      want(keyLeft, away < 0);
      want(keyRight, away > 0);
      want(keyJump, jump);
      want(keyFire, true);
      want(keyUp, ay < 0);
      HoldKeys(keys);
      break;
    case SCHEME_JOYPAD:
      HoldKeys(keys);
      if (!pads_[0].plugged && Chance(0.02)) PlugAllPads();
      // Stick 1 walks and, with fire let go, turns the aim towards the target.
      if (frame_ % 50 < 8) {
        SettingAxis(joy1XAxis, joy1XInvert, ax / length);
        SettingAxis(joy1YAxis, joy1YInvert, ay / length);
        for (int port = 0; port < kPads; ++port) PadButton(port, joyFireButton, false);
      } else {
        SettingAxis(joy1XAxis, joy1XInvert, static_cast<float>(away));
        SettingAxis(joy1YAxis, joy1YInvert, 0);
        for (int port = 0; port < kPads; ++port) PadButton(port, joyFireButton, true);
      }
      for (int port = 0; port < kPads; ++port) PadButton(port, joyJumpButton, jump);
      break;
    default:
      // Stick 1 walks and jumps; stick 2 aims and fires.
      HoldKeys(keys);
      if (!pads_[0].plugged && Chance(0.02)) PlugAllPads();
      SettingAxis(joy1XAxis, joy1XInvert, static_cast<float>(away));
      SettingAxis(joy1YAxis, joy1YInvert, jump ? -1.0f : 0.0f);
      SettingAxis(joy2XAxis, joy2XInvert, ax / length);
      SettingAxis(joy2YAxis, joy2YInvert, ay / length);
      break;
  }
}

// The pointer on the line from the gun along aim direction `dir`, as far out
// as the screen allows.
void Autoplay::PointAlong(int dir) {
  const double bearing = dir * 22.5;
  const double gx = player->x + scrollX, gy = player->y - 20;
  for (double reach = 150; reach >= 20; reach -= 10) {
    const double mx = gx + reach * SinDeg(bearing), my = gy - reach * CosDeg(bearing);
    if (reach <= 20 || (mx >= 0 && mx <= 639 && my >= 0 && my <= 479)) {
      MouseTo(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
      return;
    }
  }
}

// Keys of the scheme and stray ones, the pointer, the buttons, the wheel,
// focus changes and the joypads, at random.
void Autoplay::RandomPlay() {
  if (Chance(0.1)) {
    const int roles[] = {keyLeft, keyRight, keyUp, keyDown, keyJump, keyFire, Uniform('A', 'Z')};
    const int key = roles[Uniform(0, static_cast<int>(std::size(roles)) - 1)];
    if (Usable(key)) Key(key, !keyHeld_[static_cast<std::size_t>(key)]);
  }
  if (Chance(0.15)) MouseTo(Uniform(0, 639), Uniform(0, 479));
  if (Chance(0.08)) MouseButton(1, !mouseHeld_[1]);
  if (Chance(0.02)) {
    const int button = Uniform(2, 3);
    MouseButton(button, !mouseHeld_[static_cast<std::size_t>(button)]);
  }
  if (Chance(0.01)) Event(InputEventType::MouseWheel, Uniform(-3, 3), 1);
  if (Chance(0.003)) Event(Chance(0.5) ? InputEventType::FocusLost : InputEventType::FocusGained, 0, 1);
  if (Chance(0.1)) RandomPadEvent();
}

void Autoplay::ResumeFire() {
  switch (controlScheme) {
    case SCHEME_KEYBOARD_MOUSE:
      MouseButton(1, true);
      break;
    case SCHEME_KEYBOARD_ONLY:
      if (Usable(keyFire)) Key(keyFire, true);
      break;
    case SCHEME_JOYPAD:
      PlugAllPads();
      for (int port = 0; port < kPads; ++port) PadButton(port, joyFireButton, true, 2);
      break;
    default:
      PlugAllPads();
      SettingAxis(joy2XAxis, joy2XInvert, 0);
      SettingAxis(joy2YAxis, joy2YInvert, -1);
      break;
  }
}

void Autoplay::StopFiring() {
  MouseButton(1, false);
  if (Usable(keyFire) && keyHeld_[static_cast<std::size_t>(keyFire)]) Key(keyFire, false);
  for (int port = 0; port < kPads; ++port) PadButton(port, joyFireButton, false);
  if (controlScheme == SCHEME_DUAL_ANALOGUE) {
    SettingAxis(joy2XAxis, joy2XInvert, 0);
    SettingAxis(joy2YAxis, joy2YInvert, 0);
  }
}

// ---- Input ----

void Autoplay::Send(const Action& action, int delay) { platform_.Schedule(frame_ + delay, action); }

void Autoplay::Event(InputEventType type, int code, int delay, int x, int y) {
  Action a;
  a.event = {type, code, x, y};
  Send(a, delay);
}

void Autoplay::Key(int code, bool down, int delay) {
  if (code <= 0 || code > 255) return;
  keyHeld_[static_cast<std::size_t>(code)] = down;
  Event(down ? InputEventType::KeyDown : InputEventType::KeyUp, code, delay);
  // These keys also type their control character, as on the real keyboard.
  if (down && (code == kBackspace || code == 9 || code == kReturn || code == kEscape)) {
    Event(InputEventType::Char, code, delay);
  }
}

void Autoplay::Tap(int code, int delay) {
  Key(code, true, delay);
  Key(code, false, delay + 1);
}

void Autoplay::MouseTo(int x, int y, int delay) {
  Event(InputEventType::MouseMove, 0, delay, std::clamp(x, 0, 639), std::clamp(y, 0, 479));
}

void Autoplay::MouseButton(int button, bool down, int delay) {
  if (mouseHeld_[static_cast<std::size_t>(button)] == down) return;
  mouseHeld_[static_cast<std::size_t>(button)] = down;
  Event(down ? InputEventType::MouseDown : InputEventType::MouseUp, button, delay);
}

void Autoplay::Click(int x, int y, int button, int hold) {
  MouseTo(x, y);
  MouseButton(button, false);
  Event(InputEventType::MouseDown, button, 1);
  Event(InputEventType::MouseUp, button, 1 + hold);
  busyUntil_ = frame_ + 1 + hold;
}

void Autoplay::HoldKeys(const std::array<bool, 256>& want) {
  for (int code = 1; code < 256; ++code) {
    if (keyHeld_[static_cast<std::size_t>(code)] != want[static_cast<std::size_t>(code)]) {
      Key(code, want[static_cast<std::size_t>(code)]);
    }
  }
}

void Autoplay::Plug(int port) {
  Pad& pad = pads_[static_cast<std::size_t>(port)];
  pad = Pad{};
  pad.plugged = true;
  pad.axes = Uniform(0, 6);
  pad.buttons = Uniform(0, 16);
  Action a;
  a.kind = Action::Kind::JoyPlug;
  a.port = port;
  a.index = pad.axes;
  a.count = pad.buttons;
  Send(a, 1);
}

void Autoplay::Unplug(int port) {
  pads_[static_cast<std::size_t>(port)] = Pad{};
  Action a;
  a.kind = Action::Kind::JoyUnplug;
  a.port = port;
  Send(a, 1);
}

void Autoplay::PlugAllPads() {
  for (int port = 0; port < kPads; ++port) {
    Pad& pad = pads_[static_cast<std::size_t>(port)];
    if (pad.plugged && pad.axes == 6 && pad.buttons == 16) continue;
    pad = Pad{};
    pad.plugged = true;
    pad.axes = 6;
    pad.buttons = 16;
    Action a;
    a.kind = Action::Kind::JoyPlug;
    a.port = port;
    a.index = pad.axes;
    a.count = pad.buttons;
    Send(a, 1);
  }
}

void Autoplay::PadAxis(int port, int axis, float value) {
  Pad& pad = pads_[static_cast<std::size_t>(port)];
  if (!pad.plugged || axis < 0 || axis >= pad.axes || pad.axis[static_cast<std::size_t>(axis)] == value) return;
  pad.axis[static_cast<std::size_t>(axis)] = value;
  Action a;
  a.kind = Action::Kind::JoyAxis;
  a.port = port;
  a.index = axis;
  a.value = value;
  Send(a, 1);
}

void Autoplay::PadHat(int port, float value) {
  Pad& pad = pads_[static_cast<std::size_t>(port)];
  if (!pad.plugged || pad.hat == value) return;
  pad.hat = value;
  Action a;
  a.kind = Action::Kind::JoyHat;
  a.port = port;
  a.value = value;
  Send(a, 1);
}

void Autoplay::PadButton(int port, int button, bool down, int delay) {
  Pad& pad = pads_[static_cast<std::size_t>(port)];
  if (!pad.plugged || button < 0 || button >= pad.buttons) return;
  const std::uint32_t bit = 1u << button;
  if (((pad.held & bit) != 0) == down) return;
  pad.held = down ? pad.held | bit : pad.held & ~bit;
  Action a;
  a.kind = Action::Kind::JoyButton;
  a.port = port;
  a.index = button;
  a.value = down ? 1.0f : 0.0f;
  Send(a, delay);
}

void Autoplay::SettingAxis(int axis, int invert, float value) {
  if (axis < JOY_X || axis > JOY_V) return;  // the hat and the rest are left to random play
  for (int port = 0; port < kPads; ++port) PadAxis(port, axis - JOY_X, invert < 0 ? -value : value);
}

void Autoplay::RandomPadEvent() {
  const int port = Uniform(0, kPads - 1);
  const Pad& pad = pads_[static_cast<std::size_t>(port)];
  if (!pad.plugged) {
    if (Chance(0.3)) Plug(port);
    return;
  }
  const int roll = Uniform(1, 100);
  if (roll <= 3) {
    Unplug(port);
  } else if (roll <= 50) {
    if (pad.axes > 0) {
      const float values[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f, static_cast<float>(Uniform(-100, 100)) / 100};
      PadAxis(port, Uniform(0, pad.axes - 1), values[Uniform(0, 5)]);
    }
  } else if (roll <= 60) {
    PadHat(port, Chance(0.3) ? -1.0f : static_cast<float>(Uniform(0, 7)) / 8);
  } else if (pad.buttons > 0) {
    const int button = Uniform(0, pad.buttons - 1);
    PadButton(port, button, (pad.held & (1u << button)) == 0);
  }
}

void Autoplay::ReleaseEverything() {
  HoldKeys({});
  for (int button = 1; button <= 3; ++button) MouseButton(button, false);
  for (int port = 0; port < kPads; ++port) {
    Pad& pad = pads_[static_cast<std::size_t>(port)];
    for (int button = 0; button < pad.buttons; ++button) PadButton(port, button, false);
    for (int axis = 0; axis < pad.axes; ++axis) PadAxis(port, axis, 0);
    PadHat(port, -1);
  }
}
