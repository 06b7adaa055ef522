/*
 * Builds three small test images in code, loads the game's embedded font, art and music where
 * present, then runs a frame loop that exercises the drawing engine. Each frame clears, draws
 * scaled checkers, rotating tinted rocks, the logo, alpha shapes, additive glows and text, then
 * presents. Colour, alpha, rotation, scale, blend mode, line thickness and font are global and
 * persist from one call to the next. So each section sets what it uses and restores rotation,
 * scale, alpha, blend mode and font before the next section draws.
 */
#include "shell/demo_scene.h"

#include <cmath>
#include <string>

#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/random.h"
#include "shell/sounds.h"

namespace {

// Two identical 8x8 frames. Cells where x+y is odd get one fixed colour; the others get a base
// colour whose bits 16–23 grow with x and y. At x=7, y=7 that is 0x40+140=0xCC, so the byte never
// carries.
TImage* MakeChecker() {
  TImage* img = CreateBlankSprite(8, 8, 2, IMG_MASKED);
  for (int frame = 0; frame < 2; ++frame) {
    TPixmap* p = LockSpritePixels(img, frame, 0, 1);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool on = ((x + y) & 1) != 0;
        WritePixelAt(p, x, y, on ? 0xFF20E0FFu : 0xFF402080u + static_cast<std::uint32_t>(x * 16 + y * 4) * 0x10000u);
      }
    }
    UnlockSpritePixels(img);
  }
  return img;
}

// A 64x64 disc of radius 30, shaded in code. It is drawn only when the embedded rock strip does
// not load.
TImage* MakeRock() {
  TImage* img = CreateBlankSprite(64, 64, 1, IMG_DEFAULT);
  TPixmap* p = LockSpritePixels(img, 0, 0, 1);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float dx = x + 0.5f - 32, dy = y + 0.5f - 32;
      const float r = std::sqrt(dx * dx + dy * dy);
      if (r > 30) continue;
      // Brightest toward the top-left: the centre gives 0.35, and the pixel at offset (-21,-21)
      // gives 0.35+42/60=1.05, clamped to 1.
      const float lit = std::clamp(0.35f + (-dx - dy) / 60.0f, 0.1f, 1.0f);
      const bool crater = std::hypot(dx - 8, dy + 6) < 7 || std::hypot(dx + 10, dy - 9) < 5;
      // Craters darken to 55%, and shade stays at or below 200. Red, green (3/4) and blue (half
      // plus 20) therefore each fit their byte.
      const int shade = static_cast<int>((crater ? 0.55f : 1.0f) * lit * 200);
      const bool stripe = x < 32 && y < 12;  // marks the top-left so rotation shows
      WritePixelAt(p, x, y,
                   stripe ? 0xFFFF4020u : 0xFF000000u | (shade << 16) | ((shade * 3 / 4) << 8) | (shade / 2 + 20));
    }
  }
  UnlockSpritePixels(img);
  return img;
}

// White pixels whose alpha falls with the square of the distance from the centre, so the draw
// colour alone sets the tint. The centre pixel, at r=0.044, gets 0.956²·255 ≈ 232; from radius 16
// outward alpha is 0.
TImage* MakeGlow() {
  TImage* img = CreateBlankSprite(32, 32, 1, IMG_DEFAULT);
  TPixmap* p = LockSpritePixels(img, 0, 0, 1);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const float r = std::hypot(x + 0.5f - 16, y + 0.5f - 16) / 16.0f;
      const int a = static_cast<int>(std::max(0.0f, 1 - r) * std::max(0.0f, 1 - r) * 255);
      WritePixelAt(p, x, y, (static_cast<std::uint32_t>(a) << 24) | 0xFFFFFFu);
    }
  }
  UnlockSpritePixels(img);
  return img;
}

}  // namespace

// Loads its own images and sounds on each call.
void RunDemoScene(int maxFrames, const std::function<bool()>& keepGoing) {
  SetAutoCentreHandles(1);
  SetBlendMode(BLEND_ALPHA);
  TImage* checker = MakeChecker();
  // A second copy exists so that one image can carry IMG_FILTERED while the other keeps hard
  // pixels for comparison.
  TImage* checkerSmooth = MakeChecker();
  checkerSmooth->flags |= IMG_FILTERED;
  TImage* rock = MakeRock();
  TImage* glow = MakeGlow();
  TFont* builtin = CurrentFont();
  TFont* ttf = LoadFontFile("incbin::radio.ttf", 32, 1);
  // The game's own art and music where the build embedded them.
  TImage* rocks = LoadSpriteStrip("incbin::gfx_newrock.png", 128, 128, 0, 25, IMG_DEFAULT);
  TImage* logo = LoadSprite("incbin::gfx_logo.png", IMG_DEFAULT);
  TSound* music = LoadSoundFile("incbin::sound\\music_zorbex.ogg", 3);
  if (music != nullptr) musicChannel = PlaySoundOn(music);

  // Frames count from 1; with maxFrames 0 the loop ends only through keepGoing.
  for (int frame = 1; maxFrames == 0 || frame <= maxFrames; ++frame) {
    // An empty keepGoing is never called, so the loop continues.
    if (keepGoing && !keepGoing()) break;
    const float t = static_cast<float>(frame);
    ClearFrame();

    // Filtered versus unfiltered, both scaled up twelve times.
    SetDrawColour(255, 255, 255);
    SetDrawAlpha(1);
    SetDrawRotation(0);
    SetDrawScale(12, 12);
    DrawImageFrame(checker, 120, 120, 0);
    DrawImageFrame(checkerSmooth, 240, 120, 0);

    // Rotating, pulsing, tinted rocks.
    for (int i = 0; i < 5; ++i) {
      // The strip's 128-pixel cells are drawn at 0.45 to match the 64-pixel rock. The sine pulse
      // then varies either size between 0.6 and 1.4 times.
      const float s = (rocks ? 0.45f : 1.0f) * (1.0f + 0.4f * std::sin(t * 0.05f + i));
      // Even-numbered rocks turn one way and odd ones the other; each starts 20 degrees further
      // on.
      SetDrawRotation(t * 3.6f * (i % 2 ? 1 : -1) + i * 20);
      SetDrawScale(s, s);
      SetDrawColour(255, 128 + i * 30, 255 - i * 40);
      if (rocks != nullptr) {
        // The animation advances one cell every second frame, and each rock is 5 cells ahead of
        // the previous one, wrapping at 25.
        DrawImageFrame(rocks, 380 + i * 50, 90 + (i % 2) * 70, (frame / 2 + i * 5) % 25);
      } else {
        DrawImageFrame(rock, 380 + i * 50, 90 + (i % 2) * 70, 0);
      }
    }
    if (logo != nullptr) {
      SetDrawRotation(std::sin(t * 0.04f) * 6);
      SetDrawScale(0.5f, 0.5f);
      SetDrawColour(255, 255, 255);
      DrawImageFrame(logo, 500, 215, 0);
    }
    // A click now and then, placed by its position.
    if (frame % 50 == 0 && sndClick != nullptr) {
      lastSoundChannel = PlaySoundOn(sndClick);
      // A random position from 0 to 959, drawn from the game's random sequence.
      PanSmooth(lastSoundChannel, static_cast<float>(RandomInt(0, 959)));
    }

    // Shapes with alpha; a rectangle turns about its own anchor.
    SetDrawRotation(t * 2);
    SetDrawScale(1, 1);
    SetDrawColour(40, 200, 120);
    SetDrawAlpha(0.6f);
    FillRect(60, 300, 60, 40);
    SetDrawRotation(0);
    SetDrawColour(220, 60, 200);
    FillOval(150, 270, 90, 60);
    // Three vertices as x,y pairs.
    const float tri[] = {300, 330, 360, 250, 420, 330};
    SetDrawColour(250, 220, 40);
    FillPolygon(tri);
    SetDrawAlpha(1);
    SetLineThickness(5);
    SetDrawColour(80, 160, 255);
    DrawLineSeg(440, 260, 620, 330, 1);
    SetLineThickness(1);

    // Additive glows never darken what they cross.
    SetBlendMode(BLEND_ADD);
    for (int i = 0; i < 12; ++i) {
      // 0.5236 radians is 30 degrees, so the twelve glows sit evenly around an ellipse 200 wide
      // and 70 high and turn slowly.
      const float a = t * 0.03f + i * 0.5236f;
      SetDrawColour(i * 20 + 15, 255 - i * 18, 128 + (i * 37) % 128);
      SetDrawScale(2.5f, 2.5f);
      DrawImageFrame(glow, 320 + std::cos(a) * 200, 300 + std::sin(a) * 70, 0);
    }
    // Text and the next frame's images expect alpha blending again.
    SetBlendMode(BLEND_ALPHA);

    // Text: the built-in font, and the TrueType font when it is there.
    SetDrawScale(1, 1);
    SetDrawRotation(0);
    SetDrawColour(255, 255, 255);
    SelectFont(builtin);
    DrawTextAt("ZORBEX ENGINE  frame " + std::to_string(frame), 8, 8);
    if (ttf != nullptr) {
      SelectFont(ttf);
      SetDrawColour(120, 255, 200);
      const std::string title = "ZORBEX";
      // Centred on x=320 by subtracting half the measured width.
      DrawTextAt(title, 320 - TextPixelWidth(title) / 2, 400);
      // Leaves the built-in font selected.
      SelectFont(builtin);
    }
    SetDrawScale(2, 2);
    SetDrawRotation(-8);
    SetDrawColour(255, 200, 80);
    DrawTextAt("SCALED TEXT", 420, 420);
    SetDrawScale(1, 1);
    SetDrawRotation(0);

    PresentFrame(-1);
  }
}
