// Particle effects: shot trails and sparks, shock waves, rising score pictures
// and rock debris. They live in the effects list, never collide, and end
// themselves when their life is used up. Several add light to the light map.
//
// The play loop draws effects with additive blending already selected and the
// play-field origin set.
#pragma once

#include "world/object_list.h"

class TParticle : public TObject {
 public:
  void Draw() override = 0;
  void Update() override = 0;
};

enum : int {
  BLUR_SHOT1 = 1,  // trails of the three kinds of shot
  BLUR_SHOT2 = 2,
  BLUR_SHOT3 = 3,
  BLUR_SPARK = 5,
};

// A shot's trail (styles 1-3, standing still) or a spark (style 5, flying
// under gravity). At the LOW effects level both are dropped during play.
class TShotBlur : public TParticle {
 public:
  void Draw() override;
  void Update() override;

  float x = 0, y = 0;
  float alpha = 0;  // remaining life; also the drawing alpha
  float fade = 0;   // life lost per tick
  int style = 0;    // BLUR_*
  float angle = 0;  // heading in degrees
  float dx = 0, dy = 0;
  int red = 0, green = 0, blue = 0;
  float size = 0;
};

// A red ring that grows and fades where something broke.
class TWave : public TParticle {
 public:
  void Draw() override;
  void Update() override;

  float x = 0, y = 0, alpha = 0, fade = 0, scale = 0;
};

// A points picture that rises, grows and fades.
class TScore : public TParticle {
 public:
  void Draw() override;
  void Update() override;

  float x = 0, y = 0;
  float alpha = 1, fade = 0.01f, scale = 0.1f;
  int frame = 0;  // imgScores cell: 0 = 100, 1 = 250, 2 = 500, 3 = 1000 points
  int small = 0;  // 1: half size, no glow, no growth
};

// A small tumbling piece of rock.
class TDebris : public TParticle {
 public:
  void Draw() override;
  void Update() override;

  float x = 0, y = 0, dx = 0, dy = 0, alpha = 0, fade = 0;
};

// True while trails and sparks are switched off: the LOW effects level during
// normal play (they come back once the attempt is lost).
bool TrailsAndSparksOff();

// A spark appended to effects, flying from (x, y) with velocity (vx, vy).
TShotBlur* SpawnSpark(float x, float y, float vx, float vy, float fade, int red, int green, int blue, float size);
// A spark with a velocity drawn from [vxLo, vxHi) x [vyLo, vyHi), a random
// bright colour and a size drawn from [sizeLo, sizeHi) (random numbers taken
// in that order).
TShotBlur* SpawnRandomSpark(float x, float y, double vxLo, double vxHi, double vyLo, double vyHi, float fade,
                            double sizeLo, double sizeHi);
// Debris appended to effects.
TDebris* SpawnDebris(float x, float y, float dx, float dy, float alpha, float fade);
// A piece of debris knocked from (x, y) roughly along heading hitAngle.
TDebris* SpawnHitDebris(float x, float y, int hitAngle);
// A shot trail at a shot's position.
TShotBlur* SpawnTrail(float x, float y, int kind, float angle);
TWave* SpawnWave(float x, float y, float scale, float alpha, float fade);
TScore* SpawnScore(float x, float y, int frame, int small);
