// The sprite sheets, backdrops and pictures. Style: glowing neon on deep space —
// bevelled armour and hardware with dark rims, bright emissive accents.
#include <array>
#include <cstdio>

#include "assets.h"

namespace {

// Paints every sprite sheet, backdrop and title picture as a Sheet record. Shapes are
// signed-distance lambdas (Sdf) that are outlined, filled, bevelled and given a glow on an Image,
// in back-to-front order, before Finalise. Animated sets are drawn one frame at a time and laid
// into one sheet by Pack, using the first frame's size. Text is turned into a padded coverage mask
// with a distance field, which Lettering::Sd samples so DrawLettering can treat text like any
// other shape; callers lower the pixel height until the ink fits. MakeSprites calls each generator
// and returns the sheets in a fixed order.
const Rgb kRim = C(6, 8, 16);  // the near-black outline round sprites

// Joins shapes by taking the smallest distance of the parts, so a point is inside the union when
// it is inside any part; with no parts every point reads 1e9, far outside.
Sdf Union(std::vector<Sdf> parts) {
  // The parts are moved into the closure so the returned Sdf owns them and outlives the caller's
  // vector.
  return [parts = std::move(parts)](Vec2 p) {
    float d = 1e9f;
    for (const auto& s : parts) d = std::min(d, s(p));
    return d;
  };
}

// Places cells left to right, then top to bottom.
Image Pack(const std::vector<Image>& frames, int sheetW, int sheetH) {
  Image sheet(sheetW, sheetH);
  if (frames.empty()) return sheet;
  // Every frame is assumed to be as large as the first; cols is how many whole cells fit across,
  // e.g. 1024 / 128 = 8 for rocks, so frame 24 lands in column 0 of row 3 at y = 384. sheetH must
  // hold ceil(frames / cols) rows.
  const int cw = frames[0].w, ch = frames[0].h, cols = sheetW / cw;
  for (std::size_t i = 0; i < frames.size(); ++i)
    Blit(sheet, frames[i], static_cast<int>(i % cols) * cw, static_cast<int>(i / cols) * ch);
  return sheet;
}

// ---------------------------------------------------------------- rocks

struct Crater {
  // Crater centre as an offset from the rock's centre, in the rock's own unrotated coordinates.
  Vec2 c;
  // r is the radius in pixels; depth is how far the floor sinks in height units, and it also
  // scales the raised rim.
  float r, depth;
};

// One 128 x 128 rock frame turned by turnDeg. The shape, craters and grain are sampled in rotated
// local coordinates, but the light stays fixed on screen.
Image RockFrame(float turnDeg) {
  Image img(128, 128);
  const Vec2 centre{64, 64};
  static const std::array<Crater, 7> craters = {{{{-18, -14}, 12, 0.35f},
                                                 {{16, 10}, 15, 0.4f},
                                                 {{-8, 24}, 8, 0.3f},
                                                 {{24, -22}, 7, 0.3f},
                                                 {{-30, 8}, 6, 0.25f},
                                                 {{4, -32}, 6, 0.25f},
                                                 {{30, 28}, 5, 0.2f}}};
  // Outline radius by angle: 48.3 plus four sine terms whose amplitudes add to 6.4, so the edge
  // stays between 41.9 and 54.7 pixels, inside the 64-pixel half cell. The whole-number
  // frequencies make the outline close up where atan2 wraps.
  auto radius = [](float th) {
    return 48.3f + 2.6f * std::sin(3 * th + 0.7f) + 1.8f * std::sin(5 * th + 2.1f) +
           1.2f * std::sin(8 * th + 0.3f) + 0.8f * std::sin(13 * th + 1.1f);
  };
  const float turn = Deg(turnDeg);
  // Rotating the sample point by -turn turns the rock by +turn on screen.
  auto local = [&](Vec2 p) { return Rotate(p - centre, -turn); };
  auto sdf = [&](Vec2 p) {
    Vec2 q = local(p);
    return Len(q) - radius(std::atan2(q.y, q.x));
  };
  // Surface height in rock coordinates: a dome with craters and grain.
  auto height = [&](Vec2 q) {
    // Surface grain from Fbm; the craters below are added on top of it.
    float h = 0.18f * Fbm(q.x * 0.09f + 10, q.y * 0.09f + 10, 7, 4);
    for (const auto& cr : craters) {
      float d = Len(q - cr.c) / cr.r;
      // Inside a crater (d < 1) the floor drops by depth * (1 - d^2): the full depth at the
      // centre, nothing at the edge.
      if (d < 1) h -= cr.depth * (1 - d * d);
      // A raised lip that peaks at d = 1 and falls to exp(-1), about 37%, at d = 0.8 or 1.2.
      h += 0.12f * cr.depth * std::exp(-((d - 1) * (d - 1)) / 0.04f);
    }
    return h;
  };
  // This vector is close to unit length, since 0.55^2 + 0.62^2 + 0.56^2 is about 1.0005, so
  // diffuse needs no normalising.
  const float lx = -0.55f, ly = -0.62f, lz = 0.56f;  // light from the upper left, fixed on screen
  Fill(img, sdf, [&](Vec2 p, float) {
    Vec2 q = local(p);
    float r = radius(std::atan2(q.y, q.x));
    // The ratio is capped at 0.999 so nz stays real and positive (about 0.045) at the silhouette.
    float rr = std::min(Len(q) / r, 0.999f);
    float nz = std::sqrt(1 - rr * rr);
    // The base normal treats the rock as a dome of radius r: sideways part q / r, upward part nz.
    Vec2 nxy = q * (1.0f / r);
    const float e = 0.75f;
    // Central differences of the height field, scaled by 26 to exaggerate relief.
    float hx = (height({q.x + e, q.y}) - height({q.x - e, q.y})) / (2 * e) * 26.0f;
    float hy = (height({q.x, q.y + e}) - height({q.x, q.y - e})) / (2 * e) * 26.0f;
    // The height slope is scaled by nz, so craters tilt the normal strongly near the middle and
    // hardly at all at the rim.
    Vec2 n2 = nxy - Vec2{hx, hy} * nz;
    float nl = std::sqrt(Dot(n2, n2) + nz * nz);
    // The normal is turned back into screen space so the fixed light lights every frame from the
    // same side.
    Vec2 ns = Rotate(n2 * (1.0f / nl), turn);  // normal on screen
    float nzz = nz / nl;
    float diffuse = std::max(0.0f, ns.x * lx + ns.y * ly + nzz * lz);
    float grain = Fbm(q.x * 0.15f, q.y * 0.15f, 31, 3);
    Rgb base = MixRgb(C(112, 98, 90), C(160, 132, 108), grain);
    // Only negative height darkens: a crater floor at -0.35 gives 1 - 0.42 = 0.58, and raised
    // ground stays at 1.
    float occl = 1.0f + std::min(0.0f, height(q)) * 1.2f;
    Rgb c = base * ((0.14f + 1.05f * diffuse) * occl);
    // A warm rim from below right, like the glow of a nearby sun.
    float back = std::max(0.0f, ns.x * 0.5f + ns.y * 0.85f);
    // (1 - nzz)^2 is near zero where the surface faces the viewer and grows towards the edges, so
    // the warm rim only shows on the silhouette.
    c = c + C(255, 110, 50) * (0.55f * std::pow(1 - nzz, 2.0f) * back);
    return c + C(10, 8, 10);
  });
  Finalise(img);
  return img;
}

Sheet MakeRocks() {
  std::vector<Image> frames;
  // 25 steps of 14.4 degrees make one full 360-degree turn, so the animation loops without
  // repeating a frame.
  for (int k = 0; k < 25; ++k) frames.push_back(RockFrame(k * 14.4f));
  // 8 columns by 4 rows of 128-pixel cells fit the 25 frames in 1024 x 512.
  return {"gfx_newrock.png", Pack(frames, 1024, 512), 128, 128, 25};
}

// ---------------------------------------------------------------- player

const std::array<int, 16> kHeadOffsets = {6, 6, 10, 10, 10, 10, 10, 6, 6, -6, -10, -10, -10, -10, -10, -6};

// Armour colours shared by the head and legs frames.
const Rgb kArmour = C(74, 104, 150);
const Rgb kArmourDark = C(44, 62, 96);
const Rgb kTrim = C(255, 150, 40);
const Rgb kVisor = C(90, 255, 235);

// One of 16 aiming frames. dir counts 22.5-degree steps clockwise from straight up.
Image HeadFrame(int dir) {
  Image img(64, 82);
  // kHeadOffsets shifts the body against the aim. At dir 4 (aiming right) the offset is 10, so tx
  // = 22 and the gun reaches to the right; at dir 12 it is -10, so tx = 42.
  const float tx = 32.0f - kHeadOffsets[dir];  // the body stays over the legs
  // Directions 0 to 8 face right and 9 to 15 face left; f mirrors every side offset below.
  const float f = dir <= 8 ? 1.0f : -1.0f;      // facing
  const float b = Deg(dir * 22.5f);
  // Screen y points down, so dir 0 gives (0, -1), up; dir 4 gives (1, 0), right; dir 8 gives (0,
  // 1), down.
  const Vec2 aim{std::sin(b), -std::cos(b)};
  const Vec2 pivot{tx, 40};  // shots leave 20 pixels out from here
  // The visor follows the aim: 2 pixels up at dir 0 and 2 down at dir 8.
  const float lookY = -std::cos(b) * 2.0f;

  Sdf pack = [=](Vec2 p) { return SdBox(p, {tx - f * 9, 37}, 4, 8, 2); };
  Sdf torso = [=](Vec2 p) { return SdBox(p, {tx, 39}, 8, 10.5f, 4); };
  Sdf belt = [=](Vec2 p) { return SdBox(p, {tx, 48}, 7.5f, 2.5f, 1); };
  Sdf neck = [=](Vec2 p) { return SdBox(p, {tx + f, 28}, 3, 3, 1); };
  Sdf helmet = [=](Vec2 p) { return SdCircle(p, {tx + f * 1, 19}, 8.5f); };
  Sdf crest = [=](Vec2 p) { return SdCapsule(p, {tx - f * 3, 11}, {tx - f * 8, 15}, 1.6f); };
  Sdf visor = [=](Vec2 p) { return SdCapsule(p, {tx + f * 3, 19 + lookY}, {tx + f * 7.5f, 19 + lookY * 1.3f}, 2.8f); };
  const Vec2 shoulder{tx + f * 1, 33};
  const Vec2 hand = pivot + aim * 3;
  Sdf arm = [=](Vec2 p) { return SdCapsule(p, shoulder, hand, 3.2f); };
  Sdf gunBody = [=](Vec2 p) { return SdCapsule(p, pivot - aim * 5, pivot + aim * 8, 3.8f); };
  // The barrel runs to 18.5 + 2.4 pixels from the pivot, with the muzzle glow at 19.
  Sdf barrel = [=](Vec2 p) { return SdCapsule(p, pivot + aim * 6, pivot + aim * 18.5f, 2.4f); };

  // One outline round the union of all parts gives a single rim with no lines where parts overlap;
  // the fills that follow then paint over its inner side.
  Outline(img, Union({pack, torso, belt, neck, helmet, crest, arm, gunBody, barrel}), 1.3f, kRim);
  // Parts are painted back to front: pack and its lamp, neck, torso, chest trim, belt, then the
  // head and the gun.
  Bevel(img, pack, kArmourDark);
  Glow(img, [=](Vec2 p) { return SdCircle(p, {tx - f * 10, 33}, 1.2f); }, kTrim, 1.2f, 0.9f);
  Bevel(img, neck, C(40, 46, 60));
  Bevel(img, torso, kArmour, 3.0f);
  Fill(img, [=](Vec2 p) { return SdCapsule(p, {tx - 5, 36}, {tx + 5, 36}, 1.0f); }, kTrim);
  Bevel(img, belt, C(38, 42, 58));
  Fill(img, [=](Vec2 p) { return SdBox(p, {tx, 48}, 2, 1.5f, 0.5f); }, kTrim);
  auto drawHead = [&] {
    Bevel(img, crest, kTrim * 0.9f, 1.5f);
    Bevel(img, helmet, C(96, 130, 182), 3.0f, 0.7f);
    Fill(img, visor, [&](Vec2 p, float d) {
      // The visor mixes towards full cyan deeper inside its edge, plus a fixed 0.4 on its upper
      // half above the look line, giving a reflection band.
      return MixRgb(C(20, 90, 110), kVisor, Clamp01(-d / 2.0f) * 0.6f + 0.4f * (p.y < 19 + lookY ? 1 : 0));
    });
    Glow(img, visor, kVisor * 0.5f, 1.5f, 0.35f);
  };
  auto drawGun = [&] {
    Bevel(img, arm, kArmourDark, 2.0f);
    Bevel(img, gunBody, C(58, 62, 78), 2.0f);
    Bevel(img, barrel, C(170, 178, 196), 1.5f, 0.6f);
    Glow(img, [=](Vec2 p) { return SdCircle(p, pivot + aim * 19.0f, 0.8f); }, C(255, 200, 90), 1.5f, 0.8f);
  };
  drawHead();
  drawGun();  // the gun is held in front, so its muzzle always shows
  Finalise(img);
  return img;
}

struct LegPose {
  float thigh, knee;  // degrees: thigh forward of vertical, knee bend backward
};

// A right-facing legs frame; left-facing frames are its mirror image.
Image LegsFrame(LegPose nearLeg, LegPose farLeg) {
  // Cell is 64 x 34; Pack stacks two rows into the 68-pixel sheet.
  Image img(64, 34);
  const float l1 = 12.5f, l2 = 12.0f;
  // Thigh direction is (sin a, cos a) with y down, so a positive thigh angle swings the knee
  // forward (+x). The shin angle is thigh minus knee, so bending the knee swings the shin back.
  auto joints = [&](LegPose pose, Vec2 hip, Vec2& knee, Vec2& ankle) {
    float a = Deg(pose.thigh), k = Deg(pose.thigh - pose.knee);
    knee = hip + Vec2{std::sin(a), std::cos(a)} * l1;
    ankle = knee + Vec2{std::sin(k), std::cos(k)} * l2;
  };
  // Lower the hips until the lower foot stands on the cell's bottom line.
  Vec2 k0, a0, k1, a1;
  joints(nearLeg, {0, 0}, k0, a0);
  joints(farLeg, {0, 0}, k1, a1);
  // Example, standing pose: the near leg {6, 4} puts the ankle at about y 24.4 below the hip and
  // the far leg {-7, 6} at about 24.1, so hipY = 31 - 24.4 = 6.6 and the lower ankle sits at y 31.
  const float hipY = 31.0f - std::max(a0.y, a1.y);
  // The near hip sits 3 pixels forward of the far one, so both legs show.
  const Vec2 hipNear{33, hipY}, hipFar{30, hipY};
  auto drawLeg = [&](LegPose pose, Vec2 hip, float shade) {
    Vec2 knee, ankle;
    joints(pose, hip, knee, ankle);
    Sdf thigh = [=](Vec2 p) { return SdCapsule(p, hip, knee, 3.6f); };
    Sdf shin = [=](Vec2 p) { return SdCapsule(p, knee, ankle, 3.0f); };
    Sdf boot = [=](Vec2 p) { return SdCapsule(p, ankle + Vec2{-2.5f, 0.5f}, ankle + Vec2{5.5f, 1.0f}, 2.6f); };
    Sdf pad = [=](Vec2 p) { return SdCircle(p, knee + Vec2{1.2f, 0}, 2.6f); };
    Outline(img, Union({thigh, shin, boot, pad}), 1.2f, kRim);
    Bevel(img, thigh, kArmour * shade);
    Bevel(img, shin, kArmourDark * shade);
    Bevel(img, boot, C(60, 64, 80) * shade, 1.5f);
    Fill(img, [=](Vec2 p) { return SdCapsule(p, ankle + Vec2{-2.5f, 3.3f}, ankle + Vec2{5.5f, 3.6f}, 0.6f); },
         kTrim * shade);
    Bevel(img, pad, kTrim * (0.85f * shade), 1.5f);
  };
  // The far leg is drawn first and darkened to 62%, then the hips, then the near leg at full
  // brightness over both.
  drawLeg(farLeg, hipFar, 0.62f);
  Sdf hips = [=](Vec2 p) { return SdBox(p, {31.5f, hipY - 1}, 7.5f, 3.5f, 2); };
  Outline(img, hips, 1.2f, kRim);
  Bevel(img, hips, C(40, 46, 64));
  drawLeg(nearLeg, hipNear, 1.0f);
  Finalise(img);
  return img;
}

Sheet MakeHeads() {
  std::vector<Image> frames;
  for (int d = 0; d < 16; ++d) frames.push_back(HeadFrame(d));
  // 16 cells of 64 pixels fill one 1024-pixel row.
  return {"gfx_heads.png", Pack(frames, 1024, 82), 64, 82, 16};
}

Sheet MakeLegs() {
  auto walk = [](int step) {
    // 14 steps make one stride; ph goes round the full cycle 2π.
    float ph = 2 * kPi * step / 14.0f;
    auto leg = [](float q) {
      // Thigh swings ±30 degrees. The knee bends from 8 up to 58 degrees while cos(q) > 0 and
      // stays at 8 the rest of the cycle. For example q = 0 gives {0, 58} and q = π/2 gives {30,
      // 8}.
      return LegPose{30.0f * std::sin(q), 8.0f + 50.0f * std::max(0.0f, std::cos(q))};
    };
    // The far leg runs half a cycle behind the near one.
    return LegsFrame(leg(ph), leg(ph + kPi));
  };
  Image stand = LegsFrame({6, 4}, {-7, 6});
  // Layout: 0 is standing facing left, 1 to 14 walk left, 15 is standing facing right, 16 to 29
  // walk right. Left frames are mirrors of the right ones.
  std::vector<Image> frames(30);
  frames[0] = FlipX(stand);
  frames[15] = stand;
  for (int k = 1; k <= 14; ++k) frames[k] = FlipX(walk(k - 1));
  for (int k = 16; k <= 29; ++k) frames[k] = walk(k - 16);
  // 1472 / 64 = 23 columns, so frames 23 to 29 go on the second 34-pixel row.
  return {"gfx_legs.png", Pack(frames, 1472, 68), 64, 34, 30};
}

// ---------------------------------------------------------------- shots and effects (grey, tinted when drawn)

Sheet MakeBullets() {
  // Five separate 64 x 64 cells, all drawn in white so the game can tint them.
  std::vector<Image> f(5, Image(64, 64));
  const Rgb w{1, 1, 1};
  // 0: standard bolt, pointing up.
  Glow(f[0], [](Vec2 p) { return SdCapsule(p, {32, 20}, {32, 44}, 1.5f); }, w * 0.55f, 3.0f);
  Fill(f[0], [](Vec2 p) { return SdCapsule(p, {32, 20}, {32, 44}, 1.6f); }, w);
  // 1: short-range pellet.
  Glow(f[1], [](Vec2 p) { return SdCapsule(p, {32, 27}, {32, 37}, 3.0f); }, w * 0.5f, 3.5f);
  Fill(f[1], [](Vec2 p) { return SdCapsule(p, {32, 28}, {32, 36}, 2.6f); }, w);
  // 2: round plasma, also the flash of a hit.
  Glow(f[2], [](Vec2 p) { return SdCircle(p, {32, 32}, 2.0f); }, w, 5.0f, 1.0f);
  // 3: the shock ring.
  Glow(f[3], [](Vec2 p) { return std::fabs(SdCircle(p, {32, 32}, 25.0f)); }, w, 1.6f, 1.0f);
  // max(0, -sd) is zero everywhere outside the ring and grows towards the centre, giving a faint
  // fill inside the shock ring.
  Glow(f[3], [](Vec2 p) { return std::max(0.0f, SdCircle(p, {32, 32}, 25.0f) * -1.0f); }, w * 0.06f, 6.0f);
  // 4: a spark streak.
  Glow(f[4], [](Vec2 p) { return SdCapsule(p, {32, 26}, {32, 38}, 1.0f); }, w, 1.6f, 1.0f);
  for (auto& img : f) {
    // Fade every cell to nothing at its border so scaled flashes have no edge.
    ForEachPixel(img, [&](int x, int y, Rgb& c) {
      // d is the pixel centre's distance to the nearest cell border: 0.5 at the edge pixels, so
      // they become almost black, and full brightness from 10 pixels in.
      float d = std::min({x + 0.5f, 63.5f - x, y + 0.5f, 63.5f - y});
      c = c * Smooth(0, 10, d);
    });
    Finalise(img);
  }
  // Two 64-pixel columns give three rows for five cells, hence 128 x 192.
  return {"gfx_bullets.png", Pack(f, 128, 192), 64, 64, 5};
}

// ---------------------------------------------------------------- lettering

Rgb Gradient(const std::vector<std::pair<float, Rgb>>& stops, float t) {
  // Stops must be non-empty and in ascending order. Positions before the first or after the last
  // take the end colour. Two stops at the same position never divide by zero: a t at that position
  // is caught by the earlier stop.
  if (t <= stops.front().first) return stops.front().second;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].first) {
      // Example: with stops at 0.45 (white) and 0.55, t = 0.5 gives k = 0.5, halfway between the
      // two colours.
      float k = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
      return MixRgb(stops[i - 1].second, stops[i].second, k);
    }
  return stops.back().second;
}

// Draws lettering centred at (cx, cy) with an outline, a gradient fill from top to
// bottom of the ink, a bevel highlight and an optional outer glow.
void DrawLettering(Image& img, const Lettering& l, float cx, float cy,
                   const std::vector<std::pair<float, Rgb>>& fill, Rgb outline, float outlineWidth,
                   Rgb glow = {}, float glowRadius = 0) {
  // The origin is rounded so the mask's pixel grid lines up with the image's pixels.
  const Vec2 origin{std::round(cx - l.mask.w / 2.0f), std::round(cy - l.mask.h / 2.0f)};
  Sdf sd = [&](Vec2 p) { return l.Sd(p, origin); };
  if (glowRadius > 0) {
    // Falls to nothing before the edge of the distance field.
    const float reach = static_cast<float>(l.maxDist);
    ForEachPixel(img, [&](int x, int y, Rgb& c) {
      // Distance is clamped at zero, so pixels under the ink get the strongest glow.
      float d = std::max(0.0f, sd({x + 0.5f, y + 0.5f}));
      // exp(-d / glowRadius) gives the soft falloff; the Smooth factor with its edges swapped
      // fades the glow out between half of maxDist and maxDist.
      c = c + glow * (0.9f * std::exp(-d / glowRadius) * Smooth(reach, reach * 0.5f, d));
    });
  }
  if (outlineWidth > 0) Outline(img, sd, outlineWidth, outline);
  // The gradient runs over the padded mask height, so t = 0 is the mask's top edge.
  const float top = origin.y, height = static_cast<float>(l.mask.h);
  Fill(img, sd, [&](Vec2 p, float d) {
    Rgb c = Gradient(fill, (p.y - top) / height);
    // Edge light from the top left, shade at the bottom right.
    const float e = 0.7f;
    // Central differences of the distance field give the outward direction of the edge at this
    // pixel.
    Vec2 n{sd({p.x + e, p.y}) - sd({p.x - e, p.y}), sd({p.x, p.y + e}) - sd({p.x, p.y - e})};
    float ln = Len(n);
    // Where the field is flat the difference is near zero and is left unnormalised, so the shading
    // term stays small.
    if (ln > 1e-4f) n = n * (1 / ln);
    // edge is 1 at the outline and 0 from 2.5 pixels inside, so only a border band is shaded.
    float edge = Clamp01(1 + d / 2.5f);
    float facing = Dot(n, {-0.6f, -0.8f});
    // (-0.6, -0.8) is a unit vector to the upper left. Edges facing it brighten by up to 60%;
    // edges facing away darken by up to 50% (facing -1 gives a factor of 0.5).
    return c * (1 + (facing > 0 ? 0.6f : 0.5f) * facing * edge);
  });
}

// ---------------------------------------------------------------- scores, scroll font, logo

Sheet MakeScores() {
  const char* texts[4] = {"100", "250", "500", "1000"};
  const Rgb tops[4] = {C(170, 255, 255), C(200, 255, 170), C(255, 190, 255), C(255, 250, 190)};
  const Rgb bottoms[4] = {C(20, 130, 255), C(30, 190, 60), C(210, 40, 200), C(255, 130, 0)};
  std::vector<Image> frames;
  for (int i = 0; i < 4; ++i) {
    Image img(256, 64);
    int px = 60;
    // Starts at 60 pixels; the mask has 8 pixels of padding on each side.
    Lettering l = MakeLettering(texts[i], px, 3.5f, 0.12f, 8);
    while (l.mask.w - 16 > 236 || l.mask.h - 16 > 52) l = MakeLettering(texts[i], --px, 3.5f, 0.12f, 8);
    // Pale top, a white band at 0.45, the deep colour from 0.55, darkening to 70% at the bottom.
    DrawLettering(img, l, 128, 32, {{0, tops[i]}, {0.45f, C(255, 255, 255)}, {0.55f, bottoms[i]}, {1, bottoms[i] * 0.7f}},
                  kRim, 2.5f, bottoms[i] * 0.5f, 3.0f);
    Finalise(img);
    frames.push_back(img);
  }
  return {"gfx_scores.png", Pack(frames, 512, 128), 256, 64, 4};
}

Sheet MakeScrollFont() {
  // 26 capitals, 5 signs and the space, and 10 digits: 41 glyphs.
  const std::string glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ?!-. 0123456789";
  std::vector<Image> frames;
  for (char ch : glyphs) {
    Image img(32, 48);
    // The space keeps a blank cell so glyph indices stay in string order.
    if (ch != ' ') {
      int px = 44;
      std::string s(1, ch);
      // Wide capitals are narrowed rather than shrunk so the line keeps one height.
      Lettering l = MakeLettering(s, px, 2.2f, 0, 6, gLetteringFont, 28);
      // Capitals and digits share a baseline: place by the font's cap height.
      float cy = 24;
      if (ch == '-') cy = 24;
      // Glyphs are centred by their mask box, so the small full stop is moved down to sit near the
      // bottom of the line.
      if (ch == '.') cy = 38;
      DrawLettering(img, l, 16, cy,
                    {{0, C(255, 255, 255)}, {0.42f, C(170, 235, 255)}, {0.5f, C(40, 110, 230)}, {1, C(150, 60, 230)}},
                    kRim, 1.6f);
    }
    Finalise(img);
    frames.push_back(img);
  }
  frames.push_back(Image(32, 48));  // the 42nd cell is never drawn
  // 448 / 32 = 14 columns, and the 42 cells fill exactly three 48-pixel rows; the record still
  // counts 41 frames.
  return {"gfx_scrollfont.png", Pack(frames, 448, 144), 32, 48, 41};
}

Sheet MakeLogo() {
  // The text is centred at x 283, half of 566.
  Image img(566, 198);
  int px = 160;
  Lettering l = MakeLettering("ZORBEX", px, 9.0f, 0.18f, 14);
  while (l.mask.w - 28 > 520 || l.mask.h - 28 > 150) l = MakeLettering("ZORBEX", --px, 9.0f, 0.18f, 14);
  const float cy = 92;
  DrawLettering(img, l, 283, cy,
                {{0, C(235, 255, 255)}, {0.38f, C(120, 200, 255)}, {0.5f, C(255, 255, 255)}, {0.53f, C(30, 60, 170)},
                 {0.8f, C(110, 40, 190)}, {1, C(255, 90, 200)}},
                C(10, 14, 40), 4.0f, C(40, 140, 255), 7.0f);
  // A neon underline that fades towards the ends.
  const float lineY = cy + (l.mask.h - 28) / 2.0f + 16;
  // The line runs from x 80 to 486, centred on 283 like the text.
  Glow(img, [=](Vec2 p) { return SdCapsule(p, {80, lineY}, {486, lineY}, 1.2f); }, C(255, 80, 220), 2.0f, 1.0f);
  ForEachPixel(img, [&](int x, int y, Rgb& c) {
    // Everything from 8 pixels above the line downwards fades over the last 90 pixels towards
    // either side edge; the text above is untouched.
    if (y > lineY - 8) c = c * Smooth(0, 90, std::min<float>(x, 566 - x));
  });
  Finalise(img);
  return {"gfx_logo.png", img, 566, 198, 1};
}

// ---------------------------------------------------------------- scenery objects

Sheet MakeBlock() {
  Image img(32, 16);
  Sdf body = [](Vec2 p) { return SdBox(p, {16, 8}, 16, 8, 1.5f); };
  // Body box fills the whole 32 x 16 cell.
  Bevel(img, body, C(190, 110, 40), 2.0f, 0.7f, 0.6f);
  Fill(img, [](Vec2 p) { return SdBox(p, {16, 8}, 12.5f, 4.5f, 1); }, C(120, 62, 22));
  // Cross bracing and the slot where a marked block shows its light.
  Fill(img, [](Vec2 p) { return SdCapsule(p, {5, 4.5f}, {27, 11.5f}, 0.9f); }, C(215, 140, 60));
  // Dark slot over the middle of the brace, then a lighter inner panel inside it.
  Fill(img, [](Vec2 p) { return SdBox(p, {16, 8}, 9, 4, 1); }, C(40, 18, 8));
  Fill(img, [](Vec2 p) { return SdBox(p, {16, 8}, 7.5f, 2.5f, 1); }, C(90, 40, 16));
  Finalise(img);
  return {"gfx_block.png", img, 32, 16, 1};
}

Sheet MakeBarrier() {
  std::vector<Image> frames;
  for (int f = 0; f < 2; ++f) {
    Image img(32, 16);
    // Each frame has its own fixed seed, so the two frames show different bolts and flicker when
    // alternated.
    Rng rng(40 + f);
    ForEachPixel(img, [&](int, int, Rgb& c) { c = C(12, 30, 60); });
    // Frame rails top and bottom, a crackling field between.
    for (int x = 0; x < 32; ++x) {
      // Rails are written straight into rows 0 and 15, over the background.
      img.at(x, 0) = C(80, 200, 255);
      img.at(x, 15) = C(80, 200, 255);
    }
    // Three bolts per frame. Each starts at a random x between 3 and 29 and takes five 3-pixel
    // steps down to y 15, moving up to 3 pixels sideways at each step.
    for (int bolt = 0; bolt < 3; ++bolt) {
      float x = rng.Range(3, 29);
      Vec2 prev{x, 1};
      for (int y = 3; y <= 15; y += 3) {
        x += rng.Range(-3, 3);
        Vec2 next{x, static_cast<float>(y)};
        // The lambda captures prev and next by value, so updating prev afterwards does not change
        // segments already drawn.
        Glow(img, [=](Vec2 p) { return SdSegment(p, prev, next); }, C(120, 220, 255), 0.9f, 0.9f);
        prev = next;
      }
    }
    Finalise(img, false);
    frames.push_back(img);
  }
  return {"gfx_barrier.png", Pack(frames, 64, 16), 32, 16, 2};
}

Sheet MakeSpikes() {
  Image img(32, 32);
  // Base plate in the lower half, three steel spikes with hot tips above it.
  Sdf base = [](Vec2 p) { return SdBox(p, {16, 24}, 16, 8, 1.5f); };
  std::vector<Sdf> spikes;
  // Three triangles 10 pixels wide at y 17 with tips at y 0.5, centred on x 6, 16 and 26.
  for (float x : {6.0f, 16.0f, 26.0f})
    spikes.push_back([x](Vec2 p) { return SdPolygon(p, {{x - 5, 17}, {x, 0.5f}, {x + 5, 17}}); });
  for (auto& s : spikes)
    Fill(img, s, [](Vec2 p, float d) {
      // t is 0 at the spike's foot and 1 at its tip. Squaring it keeps the red near the tip, e.g.
      // halfway up gives 25% red.
      float t = Clamp01((17 - p.y) / 16.5f);
      // Pixels within 1.2 pixels of a spike's edge are brightened by 30% as a highlight.
      return MixRgb(C(120, 130, 150), C(255, 70, 50), t * t) * (d > -1.2f ? 1.3f : 1.0f);
    });
  // The plate is painted after the spikes, so it covers their feet where the two overlap.
  Bevel(img, base, C(70, 70, 90), 2.0f);
  // Four slanted stripes spaced 8 pixels apart across the plate.
  for (int i = 0; i < 4; ++i)
    Fill(img, [i](Vec2 p) { return SdPolygon(p, {{2.0f + 8 * i, 29}, {6.0f + 8 * i, 21}, {8.0f + 8 * i, 21}, {4.0f + 8 * i, 29}}); },
         C(220, 190, 40));
  Finalise(img);
  return {"gfx_spikes.png", img, 32, 32, 1};
}

Sheet MakeBouncer() {
  Image img(32, 32);
  // A hovering drone with its eye to the left, the way it moves.
  Sdf hull = [](Vec2 p) {
    // A flat-sided hexagon filling the cell from x 2 to 30 and y 4 to 28.
    return SdPolygon(p, {{2, 16}, {9, 4}, {23, 4}, {30, 16}, {23, 28}, {9, 28}});
  };
  Bevel(img, hull, C(110, 70, 220), 2.5f, 0.8f, 0.6f);
  Fill(img, [](Vec2 p) { return SdPolygon(p, {{6, 16}, {11, 8}, {21, 8}, {26, 16}, {21, 24}, {11, 24}}); }, C(40, 20, 90));
  // The eye sits at x 11, left of centre; two vent lines mark the rear on the right.
  Glow(img, [](Vec2 p) { return SdCircle(p, {11, 16}, 3.0f); }, C(255, 230, 255), 1.5f, 1.0f);
  Fill(img, [](Vec2 p) { return SdCircle(p, {11, 16}, 2.0f); }, C(255, 255, 255));
  Fill(img, [](Vec2 p) { return SdCapsule(p, {17, 12}, {24, 12}, 0.8f); }, C(180, 140, 255));
  Fill(img, [](Vec2 p) { return SdCapsule(p, {17, 20}, {24, 20}, 0.8f); }, C(180, 140, 255));
  Finalise(img);
  return {"gfx_bouncer.png", img, 32, 32, 1};
}

// ---------------------------------------------------------------- bonus tiles

// Icons are drawn inside a 32 x 28 tile around (16, 14).
void Tile(Image& img, Rgb frame, Rgb inner) {
  // Half sizes 15.5 x 13.5 fill the 32 x 28 cell with half a pixel to spare.
  Sdf outer = [](Vec2 p) { return SdBox(p, {16, 14}, 15.5f, 13.5f, 5); };
  Bevel(img, outer, frame, 2.0f, 0.9f, 0.6f);
  Fill(img, [](Vec2 p) { return SdBox(p, {16, 14}, 12.5f, 10.5f, 3.5f); }, inner);
}

void TileText(Image& img, const std::string& text, int px, float cy, Rgb top, Rgb bottom) {
  // Only the width is checked: the ink (mask width less 2 x 4 padding) is shrunk one pixel height
  // at a time until it is at most 24 pixels wide.
  Lettering l = MakeLettering(text, px, 1.2f, 0, 4);
  while (l.mask.w - 8 > 24) l = MakeLettering(text, --px, 1.2f, 0, 4);
  DrawLettering(img, l, 16, cy, {{0, top}, {1, bottom}}, kRim, 1.2f);
}

Sheet MakePowerups() {
  // Sixteen 32 x 28 cells. The letter comments give each cell's order.
  std::vector<Image> f(16, Image(32, 28));
  const Rgb gunFrame = C(255, 150, 30), gunInner = C(50, 24, 6);
  const Rgb bolt = C(255, 240, 120);
  auto shot = [&](Image& img, Vec2 a, Vec2 b) {
    // The glow uses the bare segment distance and the fill a 1.1-pixel capsule, so each bolt has a
    // bright core.
    Glow(img, [=](Vec2 p) { return SdSegment(p, a, b); }, bolt * 0.6f, 1.0f, 0.8f);
    Fill(img, [=](Vec2 p) { return SdCapsule(p, a, b, 1.1f); }, bolt);
  };
  // A: single gun — one long bolt.
  Tile(f[0], gunFrame, gunInner);
  shot(f[0], {8, 14}, {24, 14});
  TileText(f[0], "1", 11, 7.5f, C(255, 255, 255), C(255, 200, 80));
  // B: spread gun — three bolts fanning out.
  Tile(f[1], gunFrame, gunInner);
  shot(f[1], {8, 16}, {24, 9});
  shot(f[1], {8, 16}, {25, 16});
  shot(f[1], {8, 16}, {24, 23});
  // C: rapid short-range gun — a burst of short bolts.
  Tile(f[2], gunFrame, gunInner);
  for (float x : {8.0f, 15.0f, 22.0f}) shot(f[2], {x, 14}, {x + 3.5f, 14});
  // Two extra bolts at y 8 and y 20 fill the gaps between the middle ones.
  for (float x : {11.0f, 18.0f}) shot(f[2], {x, 8}, {x + 3, 8}), shot(f[2], {x, 20}, {x + 3, 20});
  // D: homing gun — a bolt curving onto a target ring.
  Tile(f[3], gunFrame, gunInner);
  for (int i = 0; i < 6; ++i) {
    float t0 = i / 6.0f, t1 = (i + 1) / 6.0f;
    // Curve from (7, 21) rising to y 7 near t = 0.71, where 2.2t = π/2, and ending near (20, 9.7);
    // six straight segments follow it.
    auto pt = [](float t) { return Vec2{7 + 13 * t, 21 - 14 * std::sin(t * 2.2f)}; };
    shot(f[3], pt(t0), pt(t1));
  }
  // |sd| - 0.8 turns the circle into a ring 1.6 pixels wide.
  Fill(f[3], [](Vec2 p) { return std::fabs(SdCircle(p, {22, 18}, 3.5f)) - 0.8f; }, C(255, 90, 60));
  // E: faster firing — double chevron up, green.
  Tile(f[4], C(60, 230, 90), C(8, 40, 14));
  for (float y : {9.0f, 15.0f})
    Fill(f[4], [y](Vec2 p) { return std::min(SdCapsule(p, {10, y + 5}, {16, y}, 1.5f), SdCapsule(p, {16, y}, {22, y + 5}, 1.5f)); },
         C(190, 255, 170));
  // F: slower firing — chevron down, dull red.
  Tile(f[5], C(170, 70, 60), C(40, 10, 8));
  Fill(f[5], [](Vec2 p) { return std::min(SdCapsule(p, {10, 11}, {16, 17}, 1.6f), SdCapsule(p, {16, 17}, {22, 11}, 1.6f)); },
       C(255, 150, 130));
  // G: coin.
  Fill(f[6], [](Vec2 p) { return SdCircle(p, {16, 14}, 12.0f); }, kRim);
  Bevel(f[6], [](Vec2 p) { return SdCircle(p, {16, 14}, 11.0f); }, C(255, 200, 40), 3.0f, 0.8f, 0.6f);
  Fill(f[6], [](Vec2 p) { return std::fabs(SdCircle(p, {16, 14}, 7.5f)) - 0.6f; }, C(200, 120, 10));
  TileText(f[6], "$", 15, 14.5f, C(255, 255, 200), C(255, 160, 0));
  // H: shield.
  Tile(f[7], C(70, 160, 255), C(6, 20, 50));
  Bevel(f[7], [](Vec2 p) { return SdPolygon(p, {{9, 7}, {16, 5}, {23, 7}, {22, 16}, {16, 23}, {10, 16}}); }, C(120, 200, 255), 2.0f, 0.9f);
  Fill(f[7], [](Vec2 p) { return SdCapsule(p, {16, 8}, {16, 19}, 0.9f); }, C(230, 250, 255));
  // I: freeze — a snowflake.
  Tile(f[8], C(140, 230, 255), C(10, 40, 60));
  for (int i = 0; i < 3; ++i) {
    // The three axes are 60 degrees apart. Each is 17 pixels long through the centre (half-length
    // 8.5).
    Vec2 d = Rotate({0, 8.5f}, Deg(60.0f * i));
    Fill(f[8], [d](Vec2 p) { return SdCapsule(p, Vec2{16, 14} - d, Vec2{16, 14} + d, 1.0f); }, C(230, 255, 255));
    for (float s : {-1.0f, 1.0f}) {
      // Side branches start 0.6 of the way out (about 5.1 pixels from the centre), angled ±35
      // degrees, each about 3 pixels long; s picks which end of the axis.
      Vec2 tip = Vec2{16, 14} + d * (0.6f * s), side = Rotate(d, Deg(35)) * 0.35f, side2 = Rotate(d, Deg(-35)) * 0.35f;
      Fill(f[8], [=](Vec2 p) { return std::min(SdCapsule(p, tip, tip + side * s, 0.7f), SdCapsule(p, tip, tip + side2 * s, 0.7f)); },
           C(200, 245, 255));
    }
  }
  // J: rock bomb.
  Tile(f[9], C(255, 90, 40), C(50, 10, 4));
  Bevel(f[9], [](Vec2 p) { return SdCircle(p, {15, 16}, 7.0f); }, C(90, 90, 110), 2.5f, 1.0f);
  Fill(f[9], [](Vec2 p) { return SdCapsule(p, {19, 10}, {22, 6}, 1.1f); }, C(200, 170, 120));
  Glow(f[9], [](Vec2 p) { return SdCircle(p, {23, 5}, 1.0f); }, C(255, 220, 80), 1.5f, 1.2f);
  // K: reversed controls — two opposed arrows, violet.
  Tile(f[10], C(200, 80, 255), C(30, 8, 50));
  Fill(f[10], [](Vec2 p) {
    return std::min({SdCapsule(p, {9, 10}, {23, 10}, 1.2f), SdCapsule(p, {23, 10}, {19, 6.5f}, 1.2f),
                     SdCapsule(p, {9, 18}, {23, 18}, 1.2f), SdCapsule(p, {9, 18}, {13, 21.5f}, 1.2f)});
  }, C(240, 200, 255));
  // L: slow walking — an hourglass, teal.
  Tile(f[11], C(60, 210, 190), C(6, 40, 36));
  Fill(f[11], [](Vec2 p) { return SdPolygon(p, {{10, 6}, {22, 6}, {17, 14}, {22, 22}, {10, 22}, {15, 14}}); }, C(200, 255, 240));
  Fill(f[11], [](Vec2 p) { return SdPolygon(p, {{12.5f, 21}, {19.5f, 21}, {16, 17}}); }, C(255, 200, 80));
  // M: death — a skull on black and red.
  Tile(f[12], C(255, 30, 30), C(20, 2, 2));
  Fill(f[12], [](Vec2 p) { return std::min(SdCircle(p, {16, 12}, 7.5f), SdBox(p, {16, 19}, 4.5f, 3.5f, 1)); }, C(245, 240, 230));
  Fill(f[12], [](Vec2 p) { return std::min(SdCircle(p, {13, 12}, 2.2f), SdCircle(p, {19, 12}, 2.2f)); }, C(180, 0, 0));
  Fill(f[12], [](Vec2 p) { return SdPolygon(p, {{16, 14.5f}, {17.3f, 17}, {14.7f, 17}}); }, C(30, 5, 5));
  for (float x : {14.0f, 16.0f, 18.0f}) Fill(f[12], [x](Vec2 p) { return SdBox(p, {x, 21}, 0.5f, 1.5f); }, C(30, 5, 5));
  // N: extra life — "1UP" on bright green.
  Tile(f[13], C(90, 255, 110), C(6, 60, 16));
  TileText(f[13], "1UP", 13, 14, C(255, 255, 255), C(150, 255, 150));
  // 14, 15: teleporter pads, A hot and B cold.
  for (int i = 0; i < 2; ++i) {
    Image& img = f[14 + i];
    // Cell 14 is the hot pad and cell 15 the cold pad.
    const Rgb c = i == 0 ? C(255, 90, 50) : C(60, 140, 255);
    Fill(img, [](Vec2 p) { return SdBox(p, {16, 14}, 13, 13, 6); }, kRim);
    Bevel(img, [](Vec2 p) { return SdBox(p, {16, 14}, 12, 12, 5); }, c * 0.5f, 2.0f, 1.0f);
    for (float r : {9.0f, 5.5f})
      Glow(img, [r](Vec2 p) { return std::fabs(SdCircle(p, {16, 14}, r)); }, c, 0.9f, 1.0f);
    Glow(img, [](Vec2 p) { return SdCircle(p, {16, 14}, 1.5f); }, C(255, 255, 255), 1.5f, 1.0f);
  }
  // Finalise runs once per cell, after all drawing is done.
  for (auto& img : f) Finalise(img);
  // 16 cells of 32 pixels fill one 512-pixel row.
  return {"gfx_powerups.png", Pack(f, 512, 28), 32, 28, 16};
}

// ---------------------------------------------------------------- backdrops and pictures

void Stars(Image& img, int seed, int count, float brightness) {
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    int x = rng.Int(0, img.w - 1), y = rng.Int(0, img.h - 1);
    // Raising a uniform value to the 2.2 power makes most stars dim. Only those above 0.6 of the
    // peak get the cross below: U > 0.6^(1/2.2), about 0.79, so about 21% of them.
    float b = brightness * std::pow(rng.Uniform(), 2.2f);
    float tint = rng.Uniform();
    // About 20% warm, 25% blue and 55% white.
    Rgb c = tint < 0.2f ? C(255, 210, 170) : tint < 0.45f ? C(170, 200, 255) : C(255, 255, 255);
    // Stars add to what is there, so overlapping stars and the nebula both show through.
    img.at(x, y) = img.at(x, y) + c * b;
    if (b > brightness * 0.6f) {
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        int xx = x + dx, yy = y + dy;
        // Only the neighbours are bounds-checked, since they can fall off the image.
        if (xx >= 0 && yy >= 0 && xx < img.w && yy < img.h) img.at(xx, yy) = img.at(xx, yy) + c * (b * 0.35f);
      }
    }
  }
}

Sheet MakeDeepSpace() {
  Image img(400, 224);
  ForEachPixel(img, [](int x, int y, Rgb& c) {
    float n = Fbm(x * 0.012f, y * 0.02f, 5, 5);
    float m = Fbm(x * 0.02f + 30, y * 0.02f, 9, 4);
    // Nebula colour appears only where n is above 0.45, at full strength from 0.8.
    float neb = Smooth(0.45f, 0.8f, n);
    // The blue layer is multiplied by neb, so it only shows inside the violet nebula.
    c = C(4, 4, 14) + C(90, 30, 120) * (0.45f * neb) + C(20, 80, 140) * (0.35f * Smooth(0.5f, 0.85f, m) * neb);
  });
  Stars(img, 11, 420, 0.9f);
  // A distant ringed planet.
  const Vec2 pc{318, 62};
  Fill(img, [=](Vec2 p) { return SdCircle(p, pc, 26); }, [=](Vec2 p, float) {
    Vec2 q = (p - pc) * (1 / 26.0f);
    // Light from the upper left plus a bulge term sqrt(1 - |q|^2) that brightens the middle of the
    // disc; q is scaled to 1 at the rim.
    float lit = Clamp01(0.25f - q.x * 0.7f - q.y * 0.4f + std::sqrt(std::max(0.0f, 1 - Dot(q, q))) * 0.5f);
    // Horizontal bands from sin(14 y), wobbled by noise.
    float band = 0.5f + 0.5f * std::sin(q.y * 14 + Fbm(p.x * 0.1f, p.y * 0.1f, 3, 2) * 4);
    return MixRgb(C(60, 40, 90), C(150, 110, 170), band) * (0.1f + 0.7f * lit);
  });
  Glow(img, [=](Vec2 p) {
    Vec2 q = Rotate(p - pc, Deg(-14));
    // Turned 14 degrees and squashed: stretching y by 4 makes a ring with half-axes 40 and 10
    // pixels; dividing by 4 thins the line.
    return std::fabs(Len({q.x, q.y * 4.0f}) - 40.0f) / 4.0f - 0.6f;
  }, C(140, 110, 170), 0.7f, 0.35f);
  Finalise(img);
  return {"gfx_back1.png", img, 400, 224, 1};
}

Sheet MakeLandscape() {
  Image img(400, 224);
  ForEachPixel(img, [](int, int y, Rgb& c) {
    float t = y / 224.0f;
    // Sky goes from dark at the top to plum from t 0.1 to 0.75 down the image.
    c = MixRgb(C(6, 4, 20), C(70, 20, 60), Smooth(0.1f, 0.75f, t));
  });
  Stars(img, 23, 180, 0.6f);
  // Two moons.
  Glow(img, [](Vec2 p) { return SdCircle(p, {90, 50}, 18); }, C(255, 120, 90), 10, 0.15f);
  Fill(img, [](Vec2 p) { return SdCircle(p, {90, 50}, 18); }, [](Vec2 p, float) {
    float n = Fbm(p.x * 0.15f, p.y * 0.15f, 12, 3);
    // The moon darkens to the right: the factor is 1 up to x 86 and 0.27 at its right edge, x 108.
    return C(200, 120, 100) * (0.55f + 0.3f * n) * Clamp01(1.2f - (p.x - 80) / 30.0f);
  });
  Fill(img, [](Vec2 p) { return SdCircle(p, {140, 34}, 6); }, C(120, 130, 170) * 0.6f);
  // Layered mountain ranges, each nearer one darker with a lit ridge.
  const struct {
    float base, amp, freq;
    int seed;
    Rgb body, ridge;
  } ranges[3] = {{120, 40, 0.010f, 3, C(50, 22, 62), C(160, 70, 140)},
                 {150, 36, 0.016f, 8, C(30, 12, 40), C(230, 90, 120)},
                 {180, 30, 0.024f, 17, C(14, 6, 22), C(255, 120, 60)}};
  // Ranges are painted far to near, so each nearer, lower range overwrites the one behind it.
  for (const auto& r : ranges) {
    for (int x = 0; x < img.w; ++x) {
      // Folding the noise with |2F - 1| gives sharp notches where it crosses 0.5. Example, first
      // range: a notch sits at y 120 - 40 x 0.2 = 112, and a fold of 0.5 gives y 80.
      float ridge = r.base - r.amp * (std::fabs(Fbm(x * r.freq, 0.5f, r.seed, 5) * 2 - 1) * 1.6f + 0.2f);
      for (int y = 0; y < img.h; ++y) {
        float d = y - ridge;
        if (d < 0) continue;
        // Rock below the ridge darkens by up to 35% over 60 pixels.
        Rgb c = r.body * (1.0f - 0.35f * Clamp01(d / 60));
        // The top 1.5 pixels blend from the ridge colour into the body, giving the lit edge.
        if (d < 1.5f) c = MixRgb(r.ridge, c, d / 1.5f);
        img.at(x, y) = c;
      }
    }
  }
  // Colony lights in the valley.
  Rng rng(5);
  for (int i = 0; i < 40; ++i) {
    // Lights are scattered in rows 200 to 222, at the foot of the nearest range.
    int x = rng.Int(0, 399), y = rng.Int(200, 222);
    img.at(x, y) = img.at(x, y) + C(255, 200, 120) * rng.Range(0.3f, 0.8f);
  }
  Finalise(img);
  return {"landscape.png", img, 400, 224, 1};
}

Sheet MakeInterior() {
  Image img(400, 224);
  // A hangar: wall panels in perspective towards a bright far end.
  const Vec2 vp{200, 100};
  ForEachPixel(img, [&](int x, int y, Rgb& c) {
    float dx = (x + 0.5f - vp.x), dy = (y + 0.5f - vp.y);
    // Rectangular depth: 1 at the left and right edges (200 pixels from vp) and the bottom (124
    // pixels), about 0.81 at the top.
    float depth = std::max(std::fabs(dx) / 200.0f, std::fabs(dy) / 124.0f);  // 0 far .. 1 near
    float u = std::atan2(dy, dx);
    // Depth is clamped at 0.05 so z stays at most 20 near the vanishing point instead of going to
    // infinity.
    float z = 1.0f / std::max(depth, 0.05f);
    // Panel seams: rings of constant depth and rays of constant angle.
    float ring = std::fabs(std::fmod(z * 1.5f, 1.0f) - 0.5f);
    // The full angle is cut into 24 sectors, and seams follow the sector borders.
    float ray = std::fabs(std::fmod((u + kPi) / (2 * kPi) * 24.0f, 1.0f) - 0.5f);
    float seam = std::max(Smooth(0.44f, 0.5f, ring), Smooth(0.46f, 0.5f, ray));
    Rgb wall = MixRgb(C(24, 30, 44), C(10, 12, 22), depth) * (1.0f - 0.5f * seam);
    // The bright far end: full at depth 0, down to about e^-3, 5%, at depth 0.5.
    float glow = std::exp(-depth * 6.0f);
    c = wall + C(90, 160, 220) * (0.5f * glow);
    // Strip lights along two rays.
    for (float a : {-2.4f, -0.74f, 0.74f, 2.4f}) {
      // remainder wraps the angle difference into -π..π, so lights near ±π match across the atan2
      // seam.
      float dd = std::fabs(std::remainder(u - a, 2 * kPi));
      // Each light is a band about 0.02 radians wide. It fades towards the vanishing point and is
      // full from depth 0.67 outwards.
      c = c + C(255, 170, 60) * (0.35f * Smooth(0.02f, 0.0f, dd) * Clamp01(depth * 1.5f));
    }
  });
  // Girders crossing the near view.
  for (float x : {40.0f, 360.0f}) {
    // Full-height girders 18 pixels wide at x 40 and 360.
    Fill(img, [x](Vec2 p) { return SdBox(p, {x, 112}, 9, 112); }, C(18, 20, 30));
    // 14 braces 16 pixels tall cover the whole 224-pixel height.
    for (int i = 0; i < 14; ++i) {
      float y0 = i * 16.0f;
      Fill(img, [=](Vec2 p) { return SdCapsule(p, {x - 7, y0}, {x + 7, y0 + 16}, 1.0f); }, C(40, 46, 64));
    }
  }
  Finalise(img);
  return {"insider.png", img, 400, 224, 1};
}

Sheet MakeTitlePicture() {
  Image img(160, 120);
  ForEachPixel(img, [](int x, int y, Rgb& c) {
    float n = Fbm(x * 0.04f, y * 0.05f, 77, 4);
    c = C(6, 6, 20) + C(60, 30, 110) * (0.6f * Smooth(0.45f, 0.85f, n));
  });
  Stars(img, 99, 160, 0.9f);
  // A big planet horizon at the bottom with a bright atmosphere line.
  const Vec2 pc{80, 330};
  Glow(img, [=](Vec2 p) { return SdCircle(p, pc, 240); }, C(90, 170, 255), 4, 0.8f);
  Fill(img, [=](Vec2 p) { return SdCircle(p, pc, 240); }, [=](Vec2 p, float d) {
    float n = Fbm(p.x * 0.08f, p.y * 0.2f, 4, 4);
    // The surface brightens towards its limb: the factor is 1.0 at the edge and 0.6 from 12 pixels
    // inside.
    return MixRgb(C(20, 30, 70), C(50, 80, 130), n) * (0.6f + 0.4f * Clamp01(1 + d / 12));
  });
  // Rocks drifting in.
  Rng rng(8);
  for (int i = 0; i < 7; ++i) {
    Vec2 c{rng.Range(10, 150), rng.Range(10, 70)};
    float r = rng.Range(2, 7);
    // Noise added to the distance roughens each rock's outline.
    Fill(img, [=](Vec2 p) { return SdCircle(p, c, r) + 0.8f * ValueNoise(p.x * 0.7f, p.y * 0.7f, i); },
         [=](Vec2 p, float) { return C(150, 120, 100) * Clamp01(0.3f + (c.x - p.x + c.y - p.y) / (2 * r)); });
  }
  Finalise(img);
  return {"gfx_titlescreen.png", img, 160, 120, 1};
}

Sheet MakeEarth() {
  Image img(128, 128);
  const Vec2 c{64, 64};
  const float r = 56;
  const float tilt = -0.35f;  // the north pole leans towards the viewer, so the ice caps curve round the globe
  Glow(img, [=](Vec2 p) { return SdCircle(p, c, r); }, C(80, 150, 255), 3.0f, 0.7f);
  Fill(img, [=](Vec2 p) { return SdCircle(p, c, r); }, [=](Vec2 p, float) {
    // q is scaled to 1 at the rim; z is the visible hemisphere's height above the disc.
    Vec2 q = (p - c) * (1 / r);
    float z = std::sqrt(std::max(0.0f, 1 - Dot(q, q)));
    // The point on the tilted globe; sphere-mapped coordinates so land and
    // clouds bend round it.
    const float y = q.y * std::cos(tilt) + z * std::sin(tilt);
    const float depth = z * std::cos(tilt) - q.y * std::sin(tilt);
    // Longitude and latitude are stretched by 1.6 so features look larger.
    float lon = std::atan2(q.x, depth) * 1.6f, lat = std::asin(std::clamp(y, -1.0f, 1.0f)) * 1.6f;
    float land = Fbm(lon * 1.4f + 3, lat * 1.4f + 1, 21, 5);
    float cloud = Fbm(lon * 2.5f + 9, lat * 4.0f, 42, 5);
    // Noise above 0.53 is land, green to tan; below it is ocean, deep to lighter blue.
    Rgb col = land > 0.53f ? MixRgb(C(40, 110, 40), C(150, 130, 80), Smooth(0.55f, 0.7f, land))
                           : MixRgb(C(10, 40, 120), C(30, 90, 190), Smooth(0.3f, 0.53f, land));
    // Ice caps with a ragged edge at a constant latitude.
    if (std::fabs(y) > 0.86f + 0.08f * (Fbm(lon * 3 + 5, lat * 3, 7, 3) - 0.5f)) col = C(230, 240, 255);
    col = MixRgb(col, C(250, 250, 255), Smooth(0.55f, 0.75f, cloud));
    // Light comes from the upper left and the front; 0.06 keeps the dark side just visible.
    float lit = Clamp01(-q.x * 0.6f - q.y * 0.3f + z * 0.7f);
    Rgb c2 = col * (0.06f + 1.0f * lit);
    // (1 - z)^3 adds a blue haze that only shows near the limb.
    return c2 + C(60, 120, 255) * (0.5f * std::pow(1 - z, 3.0f));
  });
  // The faint outer glow would be an unseen dark disc over the stars behind:
  // beyond the globe, what is too dim to see becomes open (the mask colour).
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      Rgb& px = img.at(x, y);
      const bool outside = SdCircle({x + 0.5f, y + 0.5f}, c, r) > 0;
      // Only pixels outside the disc and dimmer than 24/255 in every channel are zeroed; the
      // brighter part of the glow is kept.
      if (outside && std::max({px.r, px.g, px.b}) < 24.0f / 255.0f) px = {};
    }
  }
  Finalise(img);
  return {"gfx_earth.png", img, 128, 128, 1};
}

}  // namespace

// Distance at screen point p for lettering whose mask's top-left corner sits at origin.
float Lettering::Sd(Vec2 p, Vec2 origin) const {
  // The 0.5 shift makes whole-number sample positions fall on mask pixel centres.
  float x = p.x - origin.x - 0.5f, y = p.y - origin.y - 0.5f;
  auto at = [&](int xi, int yi) {
    if (xi < 0 || yi < 0 || xi >= mask.w || yi >= mask.h) {
      // Outside the padded mask the ink is at least maxDist away.
      float ox = std::max({0.0f, -float(xi), float(xi - mask.w + 1)});
      float oy = std::max({0.0f, -float(yi), float(yi - mask.h + 1)});
      return std::sqrt(ox * ox + oy * oy) + static_cast<float>(maxDist);
    }
    return dist[static_cast<std::size_t>(yi) * mask.w + xi];
  };
  int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  float fx = x - xi, fy = y - yi;
  // Bilinear blend of the four surrounding samples, so the field is smooth between pixels.
  return Mix(Mix(at(xi, yi), at(xi + 1, yi), fx), Mix(at(xi, yi + 1), at(xi + 1, yi + 1), fx), fy);
}

// Renders text into a coverage mask. It may squeeze the mask to maxInkWidth, pads it by maxDist on
// every side and builds the distance field Sd reads.
Lettering MakeLettering(const std::string& text, int pixelHeight, float embolden, float shear, int maxDist,
                        const std::string& font, int maxInkWidth) {
  Lettering l;
  Mask m = RenderText(font, text, pixelHeight, embolden, shear);
  // Only the width is squeezed; the height stays the same, so narrowed glyphs keep the line
  // height.
  if (maxInkWidth > 0 && m.w > maxInkWidth) {
    Mask n;
    n.w = maxInkWidth, n.h = m.h;
    n.a.resize(static_cast<std::size_t>(n.w) * n.h);
    // Example: a 40-pixel glyph squeezed to 28 gives k of about 1.43, and output column 27 reads
    // source columns 38 and 39. Because k > 1 here, x0 and x0 + 1 always stay inside the source.
    const float k = static_cast<float>(m.w) / n.w;
    for (int y = 0; y < n.h; ++y)
      for (int x = 0; x < n.w; ++x) {
        float sx = (x + 0.5f) * k - 0.5f;
        int x0 = static_cast<int>(std::floor(sx));
        float f = sx - x0;
        n.a[static_cast<std::size_t>(y) * n.w + x] = Mix(m.at(x0, y), m.at(x0 + 1, y), f);
      }
    m = n;
  }
  // Room round the ink for the distance field to fall off in.
  l.mask.w = m.w + 2 * maxDist;
  l.mask.h = m.h + 2 * maxDist;
  // The padding starts at zero coverage, so the field falls off in clear space around the ink.
  l.mask.a.assign(static_cast<std::size_t>(l.mask.w) * l.mask.h, 0.0f);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) l.mask.a[static_cast<std::size_t>(y + maxDist) * l.mask.w + x + maxDist] = m.at(x, y);
  l.maxDist = maxDist;
  // maxDist is stored with the field because Sd uses it for points beyond the padded mask.
  l.dist = MaskDistance(l.mask, maxDist);
  return l;
}

void DrawLabel(Image& img, const std::string& text, int x, int y, int px, Rgb colour) {
  // Plain text with no distance field or effects, blended into the image by coverage.
  Mask m = RenderText(gLetteringFont, text, px);
  for (int yy = 0; yy < m.h; ++yy)
    for (int xx = 0; xx < m.w; ++xx) {
      int tx = x + xx, ty = y + yy;
      // Rows and columns that fall off the image are skipped, so a label can hang over any edge.
      if (tx < 0 || ty < 0 || tx >= img.w || ty >= img.h) continue;
      img.at(tx, ty) = MixRgb(img.at(tx, ty), colour, m.at(xx, yy));
    }
}

std::vector<Sheet> MakeSprites() {
  // Each generator builds its own images; the vector keeps this order.
  std::vector<Sheet> s;
  s.push_back(MakeRocks());
  s.push_back(MakeDeepSpace());
  s.push_back(MakeLandscape());
  s.push_back(MakeInterior());
  s.push_back(MakeBlock());
  s.push_back(MakeHeads());
  s.push_back(MakeLegs());
  s.push_back(MakeBullets());
  s.push_back(MakeBouncer());
  s.push_back(MakeSpikes());
  s.push_back(MakeScores());
  s.push_back(MakeTitlePicture());
  s.push_back(MakeLogo());
  s.push_back(MakeBarrier());
  s.push_back(MakePowerups());
  s.push_back(MakeScrollFont());
  s.push_back(MakeEarth());
  return s;
}
