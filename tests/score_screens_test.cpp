// The name-entry screen and the high-score table screen, run for real on the
// virtual platform: typing rules, the name kept between entries, the blinking
// cursor, the scroll arrows and bar, the sync button and leaving the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/font.h"
#include "engine/input.h"
#include "engine/sound.h"
#include "support/score_fixture.h"
#include "world/assets.h"
#include "world/sounds.h"

using namespace score_test;

namespace {

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kEscape = 27;

int syncRuns = 0;
int syncRunAtFrame = 0;
VirtualPlatform* syncPlatform = nullptr;
void CountSync() {
  ++syncRuns;
  syncRunAtFrame = syncPlatform->FramesPresented();
}

class ScoreScreens : public ScoresTest {
 protected:
  void SetUp() override {
    ScoresTest::SetUp();
    SelectFont(fontMain);
    syncRuns = 0;
    syncRunAtFrame = 0;
    syncPlatform = &platform;
  }

  // Runs the name entry; on its first frame types `keys` and Enter.
  void EnterNameTyping(const std::string& keys) {
    RunFrames(EnterName, [&](int frame) {
      if (frame != 1) return;
      Type(keys);
      platform.PushEvent({InputEventType::Char, kEnter});
    });
  }

  // Runs the table screen; before frame f + 1 calls each(f) and leaves with
  // Escape once each returns false. Returns what the screen returned.
  int Tables(const std::function<bool(int frame)>& each) {
    int result = -1;
    RunFrames([&] { result = ShowScoreTables(); },
              [&](int frame) {
                if (!each(frame)) Press(kEscape);
              });
    return result;
  }

  // Pixels of the last frame within the rectangle bright in green: text and
  // the cursor over the red name bar.
  int BrightIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += ((FramePixel(x, y) >> 8) & 0xFF) > 120;
    }
    return n;
  }
};

TEST_F(ScoreScreens, TypingRules) {
  const struct {
    const char* typed;
    const char* name;
  } cases[] = {
      {"", "ANONYMOUS"},
      {"zorb ex", "ZORB EX"},
      {"a!b?c", "ABC"},
      {"0-9./:;", "0-9./:;"},
      {"MiXeD", "MIXED"},
      {"abcdefghijklmnopqrstu", "ABCDEFGHIJKLMNOPQRST"},  // the 21st character is dropped
      {"ab\bc", "AC"},
      {"\b\bq", "Q"},  // backspace on an empty name does nothing
      {"x\b", "ANONYMOUS"},
      {"\xe9t\xe9", "T"},  // letters outside A-Z are not taken
  };
  for (const auto& c : cases) {
    typedName.clear();
    EnterNameTyping(c.typed);
    EXPECT_EQ(typedName, c.name) << '"' << c.typed << '"';
    EXPECT_GT(FramesShowing("name"), static_cast<int>(std::string(c.typed).size())) << "one character a frame";
  }
  EXPECT_EQ(currentScreen, std::string("splash"));
}

TEST_F(ScoreScreens, EnterAtOnceStoresAnonymousWhichTheNextEntryStartsWith) {
  // The name bar, left of the cursor: empty on the first entry of a run.
  RunFrames(EnterName, [&](int frame) {
    if (frame == 1) {
      EXPECT_EQ(BrightIn(150, 410, 315, 445), 0) << "nothing but the red bar";
      platform.PushEvent({InputEventType::Char, kEnter});
    }
  });
  EXPECT_EQ(typedName, "ANONYMOUS");

  // Characters typed before the screen opens are flushed.
  Type("zz");
  RunFrames(EnterName, [&](int frame) {
    if (frame == 1) {
      EXPECT_GT(BrightIn(150, 410, 315, 445), 300) << "the previous name is shown in the bar";
      Type(std::string(9, '\b') + "neo");
      platform.PushEvent({InputEventType::Char, kEnter});
    }
  });
  EXPECT_EQ(typedName, "NEO");
}

TEST_F(ScoreScreens, TheCursorBlinksBlueForHalfOfEverySecond) {
  int blue = 0, white = 0;
  RunFrames(EnterName, [&](int frame) {
    // An empty name: the cursor square starts at x = 320.
    const std::uint32_t p = FramePixel(336, 426);
    const int r = (p >> 16) & 0xFF, b = p & 0xFF;
    if (frame > 100) return;  // Enter made the name ANONYMOUS: the cursor moved
    if (b > 190 && r < 60) ++blue;
    if (b > 180 && r > 180) ++white;
    if (frame == 100) platform.PushEvent({InputEventType::Char, kEnter});
  });
  EXPECT_GT(blue, 40);
  EXPECT_GT(white, 40);
  EXPECT_EQ(blue + white, 100);
}

TEST(PlacementText, NamesOnlyTheTablesThatGaveAPlace) {
  EXPECT_EQ(PlacementText(2, 56), "Local#3 - online#57");
  EXPECT_EQ(PlacementText(24, 100), "Local#25");
  EXPECT_EQ(PlacementText(25, 99), "online#100");
  EXPECT_EQ(PlacementText(0, 0), "Local#1 - online#1");
}

TEST_F(ScoreScreens, TheArrowsScrollTenPixelsAFrameAndStopAtTheEnds) {
  const struct {
    int start;
    int x, y;  // where the button is held
    int frames;
    int end;
  } cases[] = {
      {0, 590, 390, 300, -2300},    // down to the end, and no further
      {-2295, 590, 390, 5, -2305},  // one step past a drag's odd offset, then stop
      {-2300, 590, 50, 300, 0},     // back up to the top
      {-5, 590, 50, 5, 5},          // one step from just below the top
      {-100, 581, 399, 3, -130},    // the corner of the down arrow's square
      {-100, 600, 390, 10, -100},   // beside the arrow
      {-100, 590, 400, 10, -100},   // below the arrow
  };
  for (const auto& c : cases) {
    tableScroll = c.start;
    EXPECT_EQ(Tables([&](int frame) {
                if (frame == 1) {
                  MoveMouse(c.x, c.y);
                  MouseButton(1, true);
                }
                if (frame == c.frames + 1) MouseButton(1, false);
                return frame <= c.frames + 2;
              }),
              0);
    EXPECT_EQ(tableScroll, c.end) << c.start << " at " << c.x << "," << c.y;
  }
}

TEST_F(ScoreScreens, DraggingTheBarSetsTheOffsetFromThePointer) {
  const struct {
    int x, y;
    int end;  // from -100
  } cases[] = {
      {590, 66, 0},     {590, 67, -7},       {590, 219, -1147}, {590, 372, -2295},
      {581, 219, -1147}, {599, 100, -255},   {590, 65, -100},   {590, 373, -100},
      {600, 219, -100},  {580, 219, -100},
  };
  for (const auto& c : cases) {
    tableScroll = -100;
    Tables([&](int frame) {
      if (frame == 1) {
        MoveMouse(c.x, c.y);
        MouseButton(1, true);
      }
      if (frame == 3) MouseButton(1, false);
      return frame < 4;
    });
    EXPECT_EQ(tableScroll, c.end) << c.x << "," << c.y;
  }

  // Holding on the bar follows the pointer as it moves.
  tableScroll = 0;
  std::vector<int> seen;
  Tables([&](int frame) {
    if (frame == 1) {
      MoveMouse(590, 100);
      MouseButton(1, true);
    }
    if (frame > 1) seen.push_back(tableScroll);
    if (frame == 2) MoveMouse(590, 300);
    return frame < 4;
  });
  EXPECT_EQ(seen, (std::vector<int>{-255, -1755, -1755}));
}

TEST_F(ScoreScreens, TheSyncButtonShowsPressedForNineFramesAndRunsTheSyncOnce) {
  std::vector<SoundEvent> trace;
  SetSoundTrace(&trace);
  syncOnlineScoresHandler = CountSync;
  std::vector<int> redFrames;
  int first = 0;
  Tables([&](int frame) {
    if (frame == 1) first = platform.FramesPresented() - 1;
    // The face's left edge, clear of the caption.
    const std::uint32_t p = FramePixel(210, 440);
    if (((p >> 16) & 0xFF) > ((p >> 8) & 0xFF) + 100) redFrames.push_back(frame);
    if (frame == 1 || frame == 4 || frame == 9) {  // the later clicks come while it is pressed
      MoveMouse(320, 440);
      MouseButton(1, true);
      MouseButton(1, false);
    }
    return frame < 30;
  });
  SetSoundTrace(nullptr);
  EXPECT_EQ(redFrames, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(syncRuns, 1);
  EXPECT_EQ(syncRunAtFrame - first, 10) << "during the drawing of the last pressed frame";
  int clicks = 0;
  for (const SoundEvent& e : trace) clicks += e.kind == SoundEvent::Kind::Start && e.sound == sndClick;
  EXPECT_EQ(clicks, 1);
}

TEST_F(ScoreScreens, WithoutASyncTheButtonOnlyLightsUpAndCanBePressedAgain) {
  std::vector<int> redFrames;
  Tables([&](int frame) {
    const std::uint32_t p = FramePixel(210, 440);
    if (((p >> 16) & 0xFF) > ((p >> 8) & 0xFF) + 100) redFrames.push_back(frame);
    if (frame == 1 || frame == 20) {
      MoveMouse(320, 440);
      MouseButton(1, true);
      MouseButton(1, false);
    }
    return frame < 40;
  });
  EXPECT_EQ(redFrames, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
  EXPECT_EQ(FramesShowing("scores"), static_cast<int>(screens.size())) << "no other screen ran";
}

TEST_F(ScoreScreens, EscapeOrTheRightButtonLeaves) {
  currentScreen = "title";
  for (const bool rightButton : {false, true}) {
    int frames = 0;
    const int result = Tables([&](int frame) {
      frames = frame;
      if (frame == 5) {
        if (rightButton) {
          MouseButton(2, true);
          MouseButton(2, false);
        } else {
          Press(kEscape);
        }
      }
      return true;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(frames, 5) << rightButton;
    EXPECT_EQ(FramesShowing("scores"), 5) << rightButton;
    EXPECT_EQ(currentScreen, std::string("title")) << rightButton;
  }
}

}  // namespace
