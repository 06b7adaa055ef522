// The player: the one armed figure the controls steer. He walks, climbs small
// steps, jumps and falls through the scenery, aims in sixteen directions and
// fires the weapon he holds; his update also runs the teleporter pair and
// notices most ways of dying (which only set levelLost).
#pragma once

#include "world/object_list.h"

class TPlayer : public TObject {
 public:
  void Draw() override;
  void Update() override;

  int x = 0;          // horizontal centre, play-field pixels
  int y = 0;          // reference height: the feet box spans y - 50 .. y + 18
  int dx = 0;         // horizontal move of this tick
  float dy = 0;       // vertical speed, pixels per tick, down positive
  // Lives left. Change it only through SetLives/AddLives (below), which keep
  // the guarded copy in step; a direct write is undone as tampering.
  int lives = 3;
  float aimAngle = 0;  // aim in degrees, as last read from the controls
  int aimDir = 0;      // 0..15, clockwise from up
  int legFrame = 0;    // 0..29
  int facing = 1;      // 1 right, -1 left
  int fireHeldTicks = 0;
  int weapon = 1;      // 1..4
  int fireDelay = 9;   // ticks between shots, 5..10
  int fireCooldown = 0;
  int spreadOffset = 0;  // -20, 0 or 20 degrees, for weapon 2
  // Power-up timers, in ticks.
  int shieldTicks = 0;
  int freezeTicks = 0;
  int bombTicks = 0;
  int reverseTicks = 0;
  int slowTicks = 0;

 private:
  void Move();
  void Fire();
  void Teleport();
  void DrawFigure(int recoil) const;
  void DrawDying();
};

// Aim direction 0..15 of an aim in degrees (372 + bearing): the extra 12
// degrees make the truncation pick the nearest of the sixteen.
int AimDirection(float aimAngle);

// ReadControls for the player where he stands (at 0, 0 while there is none).
void ReadPlayerControls();

// The player's lives, guarded as the score is (world/game_state.h); the
// player must exist.
void SetLives(int lives);
void AddLives(int delta);
// Checks score and lives against their masked copies and repairs them.
// Returns true when everything matched.
bool VerifyGuardedState();
