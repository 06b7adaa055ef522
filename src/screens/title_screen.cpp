#include "screens/title_screen.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "controls/controls.h"
#include "engine/clock.h"
#include "engine/degrees.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/sound.h"
#include "objects/player.h"
#include "scores/score_tables.h"
#include "screens/config_screens.h"
#include "screens/hud.h"
#include "screens/play_loop.h"
#include "screens/score_screens.h"
#include "world/aim_cross.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/light_map.h"
#include "world/sounds.h"

std::string scrollerText;

namespace {

constexpr int kEscape = 27;
constexpr int kActionFrames = 10;  // a clicked button stays lit this long; no other click is taken

// Only these characters have glyphs in the scroll font, in its cell order.
constexpr std::string_view kScrollGlyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ?!-. 0123456789";
constexpr std::string_view kWelcome =
    "WELCOME TO ZORBEX! RUN AND JUMP AND SHOOT THE SPINNING ROCKS BEFORE THE CLOCK RUNS OUT. BIG ROCKS SPLIT "
    "IN TWO - GRAB THE LETTERS THEY DROP. ART SOUND AND CODE BY THE ZORBEX TEAM. PRESS FIRE TO PLAY! ";
static_assert(kWelcome.size() == 200);

enum Action : int { ACTION_NONE = 0, ACTION_SCHEME, ACTION_CONFIGURE, ACTION_LOAD, ACTION_SAVE, ACTION_SCORES };

struct Rect {
  int x, y, w, h;
};

// A rectangle the pointer is over when |x - cx| < hx and |y - cy| < hy.
struct HotZone {
  int cx, cy, hx, hy;
  bool Hovered() const { return std::abs(MouseXPos() - cx) < hx && std::abs(MouseYPos() - cy) < hy; }
};

struct Button {
  Rect frame, fill;
  HotZone zone;
  int r, g, b;  // idle colour
  Action action;
};

constexpr Button kButtons[] = {
    {{40, 220, 230, 50}, {44, 224, 222, 42}, {155, 245, 115, 25}, 0, 155, 0, ACTION_SCHEME},
    {{280, 220, 110, 50}, {284, 224, 102, 42}, {335, 245, 55, 25}, 155, 0, 155, ACTION_CONFIGURE},
    {{400, 220, 90, 50}, {404, 224, 82, 42}, {445, 245, 45, 25}, 0, 255, 255, ACTION_LOAD},
    {{500, 220, 90, 50}, {504, 224, 82, 42}, {545, 245, 45, 25}, 0, 255, 255, ACTION_SAVE},
    {{370, 290, 220, 50}, {374, 294, 212, 42}, {480, 315, 110, 25}, 128, 64, 0, ACTION_SCORES},
};
constexpr Rect kEffectsFrame{40, 290, 320, 50};
constexpr Rect kEffectsFill{44, 294, 312, 42};
constexpr HotZone kEffectsPanel{200, 315, 160, 25};
// LOW, MEDIUM, HIGH: the choices and the marker round the current one.
constexpr HotZone kEffectsChoices[] = {{100, 325, 40, 10}, {200, 325, 40, 10}, {300, 325, 40, 10}};
constexpr Rect kEffectsMarkers[] = {{60, 315, 80, 20}, {160, 315, 80, 20}, {260, 315, 80, 20}};

// The menu's own state. The scroller keeps its place from one visit to the next.
int menuAction = ACTION_NONE;
int menuCooldown = 0;
int pointerOverButton = 0;
int scrollPos = 0;
int scrollShift = 0;

void Fill(const Rect& r) {
  FillRect(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h));
}

void Text(std::string_view text, int x, int y) { DrawTextAt(text, static_cast<float>(x), static_cast<float>(y)); }

void EnterTitle() {
  currentScreen = "title";
  menuCooldown = 0;
  menuAction = ACTION_NONE;
  SetDrawOrigin(0, 0);
  FlushKeyboard();
  FlushMouseButtons();
  WarpMouse(320, 300);
  PlayMusic(musicTitle, "incbin::sound\\music_zorbex.ogg");
  ClearInnerLight();
  ShowPointer();
}

// The logo turns about its upright axis once every 1.8 s, dark on its back.
void DrawLogo() {
  const auto s = static_cast<float>(SinDeg(ClockMillis() / 5));
  SetDrawScale(s, 1);
  if (s >= 0) {
    SetDrawColour(255, 255, 255);
  } else {
    SetDrawColour(12, 12, 12);
  }
  DrawImageFrame(imgLogo, 320, 110, 0);
  SetDrawColour(255, 255, 255);
  SetBlendMode(BLEND_ADD);
  DrawImageFrame(imgLogo, 320, 110, 0);
}

void DrawFramesAndPicture() {
  SetDrawAlpha(0.5f);
  SetDrawScale(1, 1);
  SetDrawColour(155, 155, 155);
  SetBlendMode(BLEND_ADD);
  for (const Button& b : kButtons) Fill(b.frame);
  Fill(kEffectsFrame);
  if (effectsLevel >= EFFECTS_LOW && effectsLevel <= EFFECTS_HIGH) Fill(kEffectsMarkers[effectsLevel - 1]);
  SetDrawScale(4, 4);
  DrawImageFrame(imgTitleScreen, 320, 240, 0);
}

// The labels, once in black as a shadow and once in white 2 pixels up and left.
void DrawLabels(int dx, int dy) {
  const std::string_view scheme =
      controlScheme >= 1 && controlScheme <= 4 ? schemeNames[controlScheme] : std::string_view("UNKNOWN SCHEME");
  SetDrawScale(0.5f, 1);
  Text(scheme, 157 - TextPixelWidth(scheme) / 4 + dx, 234 + dy);
  Text("CONFIGURE", 290 + dx, 234 + dy);
  Text("HIGH SCORE TABLES", 395 + dx, 305 + dy);
  SetDrawScale(0.5f, 0.5f);
  Text("LOAD", 426 + dx, 232 + dy);
  Text("SAVE", 526 + dx, 232 + dy);
  Text("CONFIG", 419 + dx, 250 + dy);
  Text("CONFIG", 519 + dx, 250 + dy);
  Text("SPECIAL EFFECTS LEVEL", 92 + dx, 297 + dy);
  Text("LOW", 85 + dx, 321 + dy);
  Text("MEDIUM", 169 + dx, 321 + dy);
  Text("HIGH", 284 + dx, 321 + dy);
}

void DrawLastScore() {
  SelectFont(fontDefault);
  SetDrawScale(2, 1);
  SetDrawColour(255, 255, 255);
  char text[16];
  std::snprintf(text, sizeof text, "%07d", score);
  Text(text, 320 - TextPixelWidth(text), 2);
}

void Click() { lastSoundChannel = PlaySoundOn(sndClick); }

void RunEffectsPanel(bool clicked) {
  if (kEffectsPanel.Hovered()) {
    pointerOverButton = 1;
    if (clicked) {
      for (int level = EFFECTS_LOW; level <= EFFECTS_HIGH; ++level) {
        if (kEffectsChoices[level - 1].Hovered() && effectsLevel != level) {
          Click();
          effectsLevel = level;
        }
      }
    }
  }
  SetDrawColour(0, 55, 55);
  Fill(kEffectsFill);
}

void RunButtons(bool clicked) {
  for (const Button& b : kButtons) {
    if (menuAction == b.action && menuCooldown != 0) {
      SetDrawColour(155, 0, 0);
    } else {
      SetDrawColour(b.r, b.g, b.b);
    }
    if (b.zone.Hovered()) {
      SetDrawAlpha(1);
      pointerOverButton = 1;
      if (clicked && menuAction == ACTION_NONE) {
        Click();
        menuAction = b.action;
        menuCooldown = kActionFrames;
        switch (b.action) {
          case ACTION_SCHEME: controlScheme = controlScheme % 4 + 1; break;
          case ACTION_LOAD: LoadControls(); break;
          case ACTION_SAVE: SaveControls(); break;
          default: break;  // the configuration and the tables open a little later
        }
      }
    } else {
      SetDrawAlpha(0.25f);
    }
    Fill(b.fill);
  }
}

// The message rides a sine wave along the bottom, 4 pixels a frame.
void DrawScroller() {
  SetDrawColour(255, 255, 255);
  SetDrawScale(1, 1);
  SetBlendMode(BLEND_ALPHA);
  SetDrawAlpha(0.75f);
  for (int e = 0; e <= 22; ++e) {
    const int position = scrollPos + e;  // 1-based
    if (position < 1 || position > static_cast<int>(scrollerText.size())) continue;
    const std::size_t glyph = kScrollGlyphs.find(scrollerText[static_cast<std::size_t>(position - 1)]);
    if (glyph == std::string_view::npos) continue;
    const auto w = static_cast<float>(SinDeg(32 * e + scrollShift + ClockMillis() / 2));
    const auto x = static_cast<float>(32 * e + scrollShift);
    SetDrawColour(0, 0, 0);
    DrawImageFrame(imgScrollFont, x + 5, 425 + 25 * w, static_cast<int>(glyph));
    SetDrawColour(255, 255, 255);
    DrawImageFrame(imgScrollFont, x, 420 + 25 * w, static_cast<int>(glyph));
  }
  SetBlendMode(BLEND_ADD);
  scrollShift -= 4;
  if (scrollShift <= -32) {
    scrollShift = 0;
    ++scrollPos;
    // The message's first characters repeat at its end, so the wrap is seamless.
    if (scrollPos == static_cast<int>(scrollerText.size()) - 22) scrollPos = 21;
  }
}

void DrawPointer() {
  if (pointerOverButton == 1) {
    ShowPointer();
    return;
  }
  if (controlScheme != SCHEME_KEYBOARD_MOUSE) return;
  HidePointer();
  DrawAimCross();
}

// Red, green and blue lights drifting across the screen.
void DrawLights() {
  const int t = ClockMillis();
  AddLight(static_cast<int>(320 + 300 * SinDeg(t / 10)), 200, 1500, 0, 0);
  AddLight(static_cast<int>(320 + 300 * SinDeg(t / 15 + 90)), static_cast<int>(276 + 80 * CosDeg(t / 5 + 90)), 0, 1500,
           0);
  AddLight(static_cast<int>(320 + 300 * SinDeg(t / 10 + 180)), 350, 0, 0, 1500);
  DiffuseLight();
  DrawLightMap();
}

void DrawTitleFrame() {
  pointerOverButton = 0;
  SetDrawAlpha(0.5f);
  SetDrawColour(255, 255, 255);
  if (menuCooldown == 0) {
    menuAction = ACTION_NONE;
  } else {
    --menuCooldown;
  }
  DrawLogo();
  DrawFramesAndPicture();

  SetDrawColour(0, 0, 0);
  SetBlendMode(BLEND_ALPHA);
  SetDrawAlpha(1);
  SelectFont(fontMain);
  DrawLabels(0, 0);
  SetDrawColour(255, 255, 255);
  DrawLabels(-2, -2);
  DrawLastScore();

  SetBlendMode(BLEND_ADD);
  SetDrawScale(1, 1);
  SetDrawAlpha(0.5f);
  const bool clicked = MouseHitCount(1) != 0;
  RunEffectsPanel(clicked);
  RunButtons(clicked);
  DrawScroller();
  DrawPointer();
  DrawLights();
  PresentFrame(-1);
  ClearFrame();
  SetDrawAlpha(1);
}

// Fire as the current scheme reads it, with two exceptions: a click on a
// button never starts a game, and with the dual-analogue pad (whose fire is
// the aiming stick) any pad button does.
bool StartPressed() {
  ReadPlayerControls();
  bool fire = inputFire != 0;
  if (controlScheme == SCHEME_KEYBOARD_MOUSE && pointerOverButton == 1) fire = false;
  if (controlScheme == SCHEME_DUAL_ANALOGUE) {
    fire = false;
    for (int button = 0; button <= 25; ++button) fire = fire || IsJoyButtonDown(button, joyPort) != 0;
  }
  return fire;
}

// A game, then the high-score entry unless it was quit.
void PlayAndRecordGame() {
  const GameOutcome outcome = PlayGame();
  SelectFont(fontMain);
  if (outcome.enterScore) InsertScore();
}

}  // namespace

void PrepareScrollerText() {
  std::string text(21, ' ');
  text += kWelcome;
  text += kWelcome.substr(0, 22);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  scrollerText = text;
}

int TitleScreen() {
  for (;;) {
    EnterTitle();
    for (;;) {
      if (KeyHitCount(kEscape) != 0) return 0;
      DrawTitleFrame();
      if (menuAction == ACTION_CONFIGURE && menuCooldown == 1) {
        RunConfigurationScreen(controlScheme);
        SelectFont(fontMain);
      }
      if (menuAction == ACTION_SCORES && menuCooldown == 1) {
        ShowScoreTables();
        SelectFont(fontMain);
      }
      if (StartPressed() && menuAction == ACTION_NONE) {
        PlayAndRecordGame();
        break;  // back to the title with this game's score at the top
      }
    }
  }
}
