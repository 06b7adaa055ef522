/*
 * Runs the name-entry screen and the scrolling table screen, and enters a finished game's score
 * into the tables. InsertScore checks for an open place, has EnterName fill typedName, then stores
 * and saves the record. ShowScoreTables works one frame at a time: panel, sync button, scroll bar,
 * caption, then both lists, clipped and shifted by tableScroll. Each screen sets currentScreen
 * through ShownAs and gets the earlier value back on return.
 */
#include "screens/score_screens.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/font.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/sound.h"
#include "scores/score_tables.h"
#include "world/assets.h"
#include "world/game_state.h"
#include "world/sounds.h"

std::string typedName;
int tableScroll = 0;
void (*syncOnlineScoresHandler)() = nullptr;

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kEscape = 27;
constexpr int kSyncPressFrames = 10;  // the button stays pressed this long; the sync runs on its last frame
// The arrows stop here; dragging the bar yields offsets from 0 down to -2295.
constexpr int kScrollLimit = -2300;
// The knob sits at 62 + |tableScroll| / 7.5, so an offset of -2300 puts it near y 369.
constexpr float kScrollPerBarPixel = 7.5f;

// Names the screen being shown for as long as it runs.
class ShownAs {
 public:
  // The displaced name is restored by the destructor, and copying is deleted so it is restored
  // exactly once.
  explicit ShownAs(const char* screen) : before_(currentScreen) { currentScreen = screen; }
  ~ShownAs() { currentScreen = before_; }
  ShownAs(const ShownAs&) = delete;
  ShownAs& operator=(const ShownAs&) = delete;

 private:
  const char* before_;
};

void DrawText(std::string_view text, float x, float y) { DrawTextAt(text, x, y); }

void DrawCentred(std::string_view text, int y) {
  DrawText(text, static_cast<float>(320 - TextPixelWidth(text) / 2), static_cast<float>(y));
}

// True only when the pointer lies strictly inside the box of half-sizes dx, dy around (cx, cy).
bool PointerWithin(int cx, int cy, int dx, int dy) {
  return std::abs(MouseXPos() - cx) < dx && std::abs(MouseYPos() - cy) < dy;
}

// The ASCII run from '-' to ';' covers - . / the digits and : ; so with capitals and blank these
// are the only characters a name can hold.
bool Acceptable(int c) { return (c >= 'A' && c <= 'Z') || c == ' ' || (c >= '-' && c <= ';'); }

// ---- The table screen ----

void DrawBackdropAndPanel() {
  SetBlendMode(BLEND_ADD);
  SetDrawAlpha(0.5f);
  SetDrawColour(155, 155, 155);
  SetDrawScale(4, 4);
  DrawImageFrame(imgTitleScreen, 320, 240, 0);
  SetDrawAlpha(1);
  SetDrawScale(1, 1);

  SetDrawAlpha(0.4f);
  FillRect(40, 40, 538, 360);   // the list panel
  FillRect(200, 415, 240, 50);  // round the sync button
  SetDrawAlpha(0.3f);
  FillRect(580, 62, 20, 316);   // the scroll-bar track
  // The blue inner panel is also drawn at alpha 0.3, leaving a 4-pixel grey border from the list
  // panel.
  SetDrawColour(0, 0, 255);
  FillRect(44, 44, 530, 352);

  SetDrawColour(255, 255, 255);
  FillRect(582, 62 + std::fabs(static_cast<float>(tableScroll) / kScrollPerBarPixel), 16, 9);
}

// The sync button; a click while it is up presses it for kSyncPressFrames.
void RunSyncButton(bool clicked, int& syncPressed, int& syncCountdown) {
  if (syncPressed == 1 && syncCountdown != 0) {
    SetDrawColour(155, 0, 0);
  } else {
    SetDrawColour(0, 155, 0);
  }
  if (PointerWithin(320, 440, 120, 25)) {
    SetDrawAlpha(1);
    // A click counts only while the button is up; the caller clears syncPressed once the countdown
    // has reached 0, so the next click is taken from the eleventh frame after the last.
    if (clicked && syncPressed == 0) {
      lastSoundChannel = PlaySoundOn(sndClick);
      syncPressed = 1;
      syncCountdown = kSyncPressFrames;
    }
  } else {
    SetDrawAlpha(0.25f);
  }
  FillRect(204, 419, 232, 42);
}

// The scroll bar: dragging its track sets the offset from the pointer's height;
// the arrows above and below it move the list 10 pixels a frame while held.
void RunScrollBar() {
  if (PointerWithin(590, 219, 10, 154) && IsMouseDown(1) != 0) {
    // The offset comes from the pointer's height: y 66 gives 0, and y 372 gives -(306 * 7.5) =
    // -2295.
    tableScroll = static_cast<int>(-(static_cast<float>(MouseYPos()) - 66) * kScrollPerBarPixel);
  }

  SetDrawColour(0, 155, 0);
  if (PointerWithin(590, 50, 10, 10)) {
    SetDrawAlpha(1);
    if (IsMouseDown(1) != 0) {
      if (tableScroll < 0) tableScroll += 10;
      SetDrawColour(155, 0, 0);
    }
  } else {
    SetDrawAlpha(0.25f);
  }
  // Vertex x, y pairs; the tip points up at (590, 40), and the down arrow mirrors it with its tip
  // at y 400.
  const float up[] = {580, 60, 590, 40, 600, 60};
  FillPolygon(up);

  SetDrawColour(0, 155, 0);
  if (PointerWithin(590, 390, 10, 10)) {
    SetDrawAlpha(1);
    if (IsMouseDown(1) != 0) {
      if (tableScroll > kScrollLimit) tableScroll -= 10;
      SetDrawColour(155, 0, 0);
    }
  } else {
    SetDrawAlpha(0.25f);
  }
  const float down[] = {580, 380, 590, 400, 600, 380};
  FillPolygon(down);
}

void DrawSyncCaption() {
  constexpr std::string_view kCaption = "SYNC HIGH SCORES";
  SetDrawAlpha(0.75f);
  SetBlendMode(BLEND_ALPHA);
  SetDrawScale(0.5f, 1);
  SelectFont(fontMain);
  // At horizontal scale 0.5 the caption is drawn at half its measured width, so a quarter of that
  // width centres it on x 320; the black copy 2 pixels right and down is its shadow.
  const int quarter = TextPixelWidth(kCaption) / 4;
  SetDrawColour(0, 0, 0);
  DrawText(kCaption, static_cast<float>(322 - quarter), 429);
  SetDrawColour(255, 255, 255);
  DrawText(kCaption, static_cast<float>(320 - quarter), 427);
}

// Each row has its own colour, and all of them cycle over time.
void SetRowColour(int row, std::uint32_t t) {
  const auto wave = [t](int offset, std::uint32_t divisor) {
    return static_cast<int>((static_cast<std::uint32_t>(offset) + t / divisor) % 510);
  };
  // Each wave value w runs from 0 to 509. Red and green are |255 - w|, falling to 0 and back; blue
  // is 255 minus that, so it runs in the opposite phase. At t = 0, row 2 gives red 215 (w 40),
  // green 235 (w 20) and blue 30 (w 30).
  SetDrawColour(std::abs(255 - wave(20 * row, 4)), std::abs(255 - wave(10 * row, 5)),
                255 - std::abs(255 - wave(15 * row, 3)));
}

// "NN) name level score": the number with `digits` digits.
std::string RowText(int number, int digits, const std::string& record) {
  char prefix[16];
  // %0*d takes its width from digits: number 7 with 3 digits gives "007) ".
  std::snprintf(prefix, sizeof prefix, "%0*d) ", digits, number);
  std::string text = prefix;
  text += RecordName(record);
  text += ' ';
  text += RecordLevel(record);
  text += ' ';
  // Characters 22 to 28 of the record form the score column; a record shorter than 29 characters
  // adds none.
  if (record.size() >= 29) text += record.substr(22, 7);
  return text;
}

// The rows lie 20 pixels apart and at most 32 pixels high; those wholly
// outside the clipped list are not drawn.
bool RowVisible(int y) {
  // A row is kept when [top, top + 40) overlaps the clip band from 45 to 395. With tableScroll
  // -700, the row at y 670 has top -30, and -30 + 40 = 10 is not above 45, so it is skipped.
  const int top = y + tableScroll;
  return top + 40 > 45 && top < 45 + 350;
}

void DrawRows(int firstY, int digits, int count, std::string (*recordAt)(int)) {
  const std::uint32_t t = ClockNow();
  for (int i = 0; i < count; ++i) {
    const int y = firstY + 20 * i;
    if (!RowVisible(y)) continue;
    const std::string text = RowText(i + 1, digits, recordAt(i));
    SetRowColour(i, t);
    // At horizontal scale 1.5 the drawn width is 1.5 times the measured one; dividing by 1.33
    // gives about 0.75 of it, half the drawn width, so rows centre on x 310.
    DrawText(text, 310 - static_cast<float>(TextPixelWidth(text)) / 1.33f, static_cast<float>(y));
  }
}

void DrawTitle(std::string_view title, int y) {
  SetDrawScale(1, 1);
  SelectFont(fontMain);
  DrawText(title, static_cast<float>(310 - TextPixelWidth(title) / 2), static_cast<float>(y));
}

void DrawLists() {
  SetDrawScale(1, 1);
  // Clips drawing to the list panel so scrolled rows cannot spill over the frame; the full display
  // is restored before returning.
  SetViewRect(40, 45, 538, 350);
  SetDrawOrigin(0, static_cast<float>(tableScroll));

  DrawTitle("LOCAL HIGH SCORES", 60);
  SelectFont(fontDefault);
  SetDrawScale(1.5f, 2);
  DrawRows(100, 2, kLocalEntries, LocalRecord);

  SetDrawColour(255, 255, 255);
  DrawTitle("ONLINE HIGH SCORES", 630);
  SelectFont(fontDefault);
  SetDrawScale(1.5f, 2);
  // The online list begins 570 pixels below the local one and uses three-digit numbers.
  DrawRows(670, 3, kOnlineEntries, OnlineRecord);

  SetDrawScale(1, 1);
  SelectFont(fontMain);
  SetViewRect(0, 0, kDisplayWidth, kDisplayHeight);
  SetDrawOrigin(0, 0);
}

}  // namespace

std::string PlacementText(int localIndex, int onlineIndex) {
  std::string text;
  // An index outside its table's range means no place there, so with a large enough local table,
  // (2, -1) gives "Local#3" alone.
  const bool local = localIndex >= 0 && localIndex < kLocalEntries;
  const bool online = onlineIndex >= 0 && onlineIndex < kOnlineEntries;
  if (local) text += "Local#" + std::to_string(localIndex + 1);
  if (local && online) text += " - ";
  if (online) text += "online#" + std::to_string(onlineIndex + 1);
  return text;
}

void EnterName() {
  ShownAs screen("name");
  FlushKeyboard();
  SetDrawOrigin(0, 0);
  SetDrawAlpha(1);
  SetDrawScale(1, 1);
  SetBlendMode(BLEND_ALPHA);
  const std::string placement = PlacementText(localPlacement, onlinePlacement);

  for (bool entered = false; !entered;) {
    SetDrawColour(255, 255, 255);
    int c = NextTypedChar();  // one character a frame
    if (c == kEnter) {
      entered = true;
      // Enter ends the loop after this frame has been drawn.
      if (typedName.empty()) typedName = "ANONYMOUS";
    }
    if (c == kBackspace && !typedName.empty()) typedName.pop_back();
    // Lower case is shifted to capitals before the filter, which rejects lower case.
    if (c >= 'a' && c <= 'z') c -= 32;
    // Input stops at kNameLength characters, but Backspace keeps working.
    if (Acceptable(c) && typedName.size() < static_cast<std::size_t>(kNameLength)) {
      typedName += static_cast<char>(c);
    }

    SetDrawScale(4, 4);
    SetDrawColour(0, 0, 128);
    DrawImageFrame(imgTitleScreen, 320, 240, 0);
    SetDrawColour(255, 255, 255);
    SetDrawScale(1, 1);
    SetDrawAlpha(0.8f);  // from the second frame on, the background's too
    DrawCentred("* congratulations *", 150);
    DrawCentred("you have a high score", 200);
    DrawCentred(placement, 250);

    SetDrawColour(128, 0, 0);
    FillRect(0, 405, 800, 42);
    SetDrawColour(255, 255, 255);
    if (!typedName.empty()) DrawCentred(typedName, 413);
    if (ClockNow() % 1000 > 500) SetDrawColour(0, 0, 255);  // the cursor blinks
    // The cursor block sits just right of the centred name, half the name's width past x 320.
    FillRect(static_cast<float>(320 + TextPixelWidth(typedName) / 2), 410, 32, 32);

    PresentFrame(-1);
    ClearFrame();
  }
  // Capitalises a typedName that arrived with lower case from outside this loop.
  for (char& ch : typedName) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

int ShowScoreTables() {
  ShownAs screen("scores");
  SetBlendMode(BLEND_ALPHA);
  FlushKeyboard();
  int syncPressed = 0;
  int syncCountdown = 0;
  for (;;) {
    // Leaves before anything is drawn; flushing drops any keys left over from this screen.
    if (KeyHitCount(kEscape) != 0 || MouseHitCount(2) != 0) {
      FlushKeyboard();
      return 0;
    }
    if (syncCountdown == 0) {
      syncPressed = 0;
    } else {
      --syncCountdown;
    }

    DrawBackdropAndPanel();
    SetDrawAlpha(0.75f);
    // Left clicks are read once per frame for the button; the scroll bar uses the held state
    // instead.
    const bool clicked = MouseHitCount(1) != 0;
    RunSyncButton(clicked, syncPressed, syncCountdown);
    RunScrollBar();
    DrawSyncCaption();
    DrawLists();

    // The countdown is 10 on the click frame and 9 on the next, so it reaches 1 on the ninth frame
    // after the click, once the red button has shown. The next frame takes it to 0, so the handler
    // runs once per press.
    if (syncPressed == 1 && syncCountdown == 1 && syncOnlineScoresHandler != nullptr) syncOnlineScoresHandler();
    PresentFrame(-1);
    ClearFrame();
  }
}

void InsertScore(std::string_view path) {
  // The tables only ever see 0..kMaxRecordScore; a negative score enters as 0.
  const int s = std::clamp(score, 0, kMaxRecordScore);
  if (!OpenPlacesFor(s)) {
    ShowUnluckyMessage();
    return;
  }
  SelectFont(fontMain);
  EnterName();
  // The name, level field and clamped score fill the places opened above; the hook gets a record
  // built from the same values, with '0' as its last field.
  FillOpenedPlaces(typedName, LevelField(levelNumber), s);
  SaveScoreFile(path);
  if (gameHooks.scoreEntered) gameHooks.scoreEntered(MakeScoreRecord(typedName, LevelField(levelNumber), s, '0'));
}
