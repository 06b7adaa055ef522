#include "screens/ending.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/random.h"
#include "levels/level_script.h"
#include "objects/player.h"
#include "world/assets.h"
#include "world/game_state.h"

namespace {

constexpr int kEscape = 27;
constexpr int kBonusPerLife = 10000;
constexpr int kStarCount = 250;

// The frame counter runs from kFirstFrame up to (not including) kEndFrame:
// black up to 0, a fade-in to full brightness at kFadeInEnd, the text scrolling
// until kScrollEnd, and from there alpha 0.005 |c - kEndFrame|, which starts to
// dim the picture at 1300 and reaches nothing at kEndFrame.
constexpr int kFirstFrame = -50;
constexpr int kFadeInEnd = 200;
constexpr int kScrollEnd = 1200;
constexpr int kEndFrame = 1500;
constexpr int kEarthLanded = 1000;  // the Earth stops gliding here

constexpr char kHeadline[] = "CONGRATULATIONS!";

struct Star {
  float x, y, speed;
};

using StarField = std::array<Star, kStarCount>;
using StoryLines = std::array<std::string, kEndingLineCount>;

float FadeAt(int c) {
  if (c < kFadeInEnd) return 0.005f * static_cast<float>(c);
  if (c > kScrollEnd) return 0.005f * static_cast<float>(std::abs(c - kEndFrame));
  return 1.0f;
}

void MakeStars(StarField& stars) {
  for (Star& s : stars) {
    s.x = static_cast<float>(RandomInt(1, kDisplayWidth));
    s.y = static_cast<float>(RandomInt(1, kDisplayHeight));
    s.speed = static_cast<float>(RandomInt(1, 5));
  }
}

// Faster stars are brighter. They drift up and to the left; one that leaves the
// top comes back below the bottom edge at a new column.
void DrawAndMoveStars(StarField& stars) {
  for (Star& s : stars) {
    const int grey = static_cast<int>(50 * s.speed);
    SetDrawColour(grey, grey, grey);
    FillRect(s.x, s.y, 2, 2);
    s.y -= s.speed;
    if (s.y <= 0) {
      s.x = static_cast<float>(RandomInt(1, kDisplayWidth));
      s.y = kDisplayHeight + 2;
    }
    s.x -= s.speed / 2;
    if (s.x <= 0) s.x += kDisplayWidth;
  }
}

// The Earth glides in from the top right and settles low on the screen.
void DrawEarth(int c) {
  SetDrawColour(255, 255, 255);
  SetDrawScale(2, 2);
  if (c < kEarthLanded) {
    DrawImageFrame(imgEarth, static_cast<float>(530 - c / 4), static_cast<float>(c / 2 - 200), 0);
  } else {
    DrawImageFrame(imgEarth, 280, 300, 0);
  }
}

// Half the width of text drawn at scale 1.5.
float HalfWidthAtOneAndAHalf(const std::string& text) { return static_cast<float>(TextPixelWidth(text)) / 1.33f; }

// The headline, the bonus line on its red band, and the story below them, all
// moving up with the text origin. Each text has a black shadow 2 pixels down
// and right.
void DrawText(int c, const std::string& bonusLine, const StoryLines& story) {
  SetDrawOrigin(0, static_cast<float>(-std::min(c, kScrollEnd)));
  SetDrawScale(1, 1);
  SetDrawColour(255, 0, 0);
  FillRect(50, 345, 540, 55);

  SelectFont(fontMain);
  const float headlineX = 320 - HalfWidthAtOneAndAHalf(kHeadline);
  const float bonusX = static_cast<float>(320 - TextPixelWidth(bonusLine) / 4);
  SetDrawColour(0, 0, 0);
  SetDrawScale(1.5f, 1.5f);
  DrawTextAt(kHeadline, headlineX + 2, 522);
  SetDrawScale(0.5f, 1);
  DrawTextAt(bonusLine, bonusX + 2, 362);
  SetDrawColour(255, 255, 255);
  SetDrawScale(1.5f, 1.5f);
  DrawTextAt(kHeadline, headlineX, 520);
  SetDrawScale(0.5f, 1);
  DrawTextAt(bonusLine, bonusX, 360);

  SelectFont(fontDefault);
  SetDrawScale(1.5f, 1.5f);
  for (std::size_t i = 0; i < story.size(); ++i) {
    const float x = 320 - HalfWidthAtOneAndAHalf(story[i]);
    const auto y = static_cast<float>(600 + 50 * static_cast<int>(i));
    SetDrawColour(0, 0, 0);
    DrawTextAt(story[i], x + 2, y + 2);
    SetDrawColour(255, 255, 255);
    DrawTextAt(story[i], x, y);
  }
}

}  // namespace

void PlayEnding() {
  const char* shownBefore = currentScreen;
  currentScreen = "ending";

  if (imgEarth == nullptr) {
    imgEarth = LoadSprite("incbin::gfx_earth.png", IMG_MASKED);
    // Placed by its top-left corner, as every image loaded once the levels have
    // switched automatic centring off.
    SetSpriteHandle(imgEarth, 0, 0);
  }

  StarField stars;
  MakeStars(stars);

  // The story is the first items of the level script.
  StoryLines story;
  ScriptCursor cursor;
  cursor.Seek(0);
  for (std::string& line : story) line = cursor.ReadText();

  // The bonus comes first, so skipping the ending keeps it.
  const int lives = player->lives;
  AddScore(lives * kBonusPerLife);
  const std::string bonusLine = "COMPLETION BONUS: LIVES (" + std::to_string(lives) + ") * " +
                                std::to_string(kBonusPerLife) + " = " + std::to_string(lives * kBonusPerLife);

  SetDrawRotation(0);
  for (int c = kFirstFrame; c < kEndFrame; ++c) {
    SetBlendMode(BLEND_ALPHA);
    SetDrawOrigin(0, 0);
    SetDrawAlpha(FadeAt(c));  // at or below 0 for the first frames: nothing shows
    DrawAndMoveStars(stars);
    DrawEarth(c);
    DrawText(c, bonusLine, story);
    SetDrawScale(1, 1);
    PresentFrame(-1);
    ClearFrame();
    if (KeyHitCount(kEscape) != 0) break;
  }

  // Leave a drawing state the next screen can rely on, whichever way the
  // ending was left: it ends almost fully faded out and scrolled far up.
  SetDrawOrigin(0, 0);
  SetDrawAlpha(1);
  SetDrawColour(255, 255, 255);
  SelectFont(fontMain);
  currentScreen = shownBefore;
}
