// PresentFrame(-1) paces screen loops to 50 frames a second on the software timer.
#include <gtest/gtest.h>

#include "engine/clock.h"
#include "engine/display.h"
#include "support/engine_fixture.h"

namespace {

class PacingTest : public EngineTest {};

TEST_F(PacingTest, FiftyPresentsTakeOneSecond) {
  EXPECT_FALSE(RetracePaced());
  const int start = ClockMillis();
  for (int i = 0; i < 50; ++i) PresentFrame(-1);
  EXPECT_EQ(ClockMillis() - start, 1000);
  EXPECT_EQ(platform.FramesPresented(), 50);
}

TEST_F(PacingTest, FrameWorkIsAbsorbedByTheWait) {
  const int start = ClockMillis();
  for (int i = 0; i < 10; ++i) {
    platform.Advance(7);  // drawing took 7 ms
    PresentFrame(-1);
  }
  EXPECT_EQ(ClockMillis() - start, 200);
}

TEST_F(PacingTest, ALateFrameDoesNotCatchUp) {
  PresentFrame(-1);
  const int before = ClockMillis();
  platform.Advance(95);  // a frame that took almost five intervals
  PresentFrame(-1);
  EXPECT_EQ(ClockMillis() - before, 95) << "no wait after a late frame";
  // The schedule restarts from now: the following frames keep full intervals
  // instead of rushing to make up the lost time.
  for (int i = 0; i < 5; ++i) {
    const int t = ClockMillis();
    PresentFrame(-1);
    EXPECT_EQ(ClockMillis() - t, 20);
  }
}

TEST_F(PacingTest, RatesThatDoNotDivideASecondAverageOut) {
  ASSERT_TRUE(OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 60, 0));
  const int start = ClockMillis();
  for (int i = 0; i < 60; ++i) PresentFrame(-1);
  EXPECT_EQ(ClockMillis() - start, 1000);
}

TEST_F(PacingTest, TheClockWrapsWithoutStallingThePacing) {
  // Just before the clock's sign flips, and just before it wraps to zero.
  for (std::uint32_t at : {0x7FFFFFF0u, 0xFFFFFFF0u}) {
    platform.Advance(at - platform.Millis());
    ASSERT_TRUE(OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 0));
    const std::uint32_t start = platform.Millis();
    for (int i = 0; i < 5; ++i) PresentFrame(-1);
    EXPECT_EQ(platform.Millis() - start, 100u) << std::hex << at;
  }
}

}  // namespace

namespace {

// A display whose presents can wait for a retrace every refreshMs, and which
// reports reportedHz as its rate (0: none).
class RetraceDisplay : public VirtualPlatform {
 public:
  explicit RetraceDisplay(int refreshMs, int reportedHz = 0) : refreshMs_(refreshMs), reportedHz_(reportedHz) {}
  int DisplayRefreshHz() override { return reportedHz_; }
  bool SetRetraceSync(bool on) override {
    synced_ = on;
    return true;
  }
  void Present(const std::uint32_t* argb, int w, int h) override {
    if (synced_) Advance(refreshMs_ - Millis() % refreshMs_);  // wait for the next retrace
    VirtualPlatform::Present(argb, w, h);
  }
  bool synced() const { return synced_; }

 private:
  int refreshMs_;
  int reportedHz_;
  bool synced_ = false;
};

TEST(RetracePacing, UsedOnlyWhenTheDisplayRefreshesAtFiftyHertz) {
  RetraceDisplay fifty(20);
  SetPlatform(&fifty);
  ASSERT_TRUE(OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 0));
  EXPECT_TRUE(RetracePaced());
  EXPECT_TRUE(fifty.synced());
  const std::uint32_t start = fifty.Millis();
  for (int i = 0; i < 50; ++i) PresentFrame(-1);
  EXPECT_EQ(fifty.Millis() - start, 1000u);

  RetraceDisplay sixty(16);
  SetPlatform(&sixty);
  ASSERT_TRUE(OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 0));
  EXPECT_FALSE(RetracePaced());
  EXPECT_FALSE(sixty.synced()) << "retrace sync is switched off again";
  const std::uint32_t t0 = sixty.Millis();
  for (int i = 0; i < 50; ++i) PresentFrame(-1);
  EXPECT_EQ(sixty.Millis() - t0, 1000u) << "the software timer paces a 60 Hz display";

  // A display that reports its rate is measured only when the rate may be
  // ours; the outcome is the same as measuring, without the wait.
  struct Reported {
    int refreshMs, hz;
    bool paced;
    int framesMeasuring;
  } reports[] = {
      // The last: a 60 Hz display that says 50 is measured for its whole second.
      {16, 60, false, 0}, {7, 144, false, 0}, {20, 50, true, 3}, {20, 49, true, 3}, {16, 50, false, 63}};
  for (const Reported& r : reports) {
    RetraceDisplay display(r.refreshMs, r.hz);
    SetPlatform(&display);
    const std::uint32_t before = display.Millis();
    ASSERT_TRUE(OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 0));
    EXPECT_EQ(RetracePaced(), r.paced) << r.hz << " Hz";
    EXPECT_EQ(display.FramesPresented(), r.framesMeasuring) << r.hz << " Hz";
    if (r.framesMeasuring == 0) {
      EXPECT_EQ(display.Millis(), before) << r.hz << " Hz: no wait at all";
    }
  }

  // Windowed, the display is never measured.
  RetraceDisplay windowed(20);
  SetPlatform(&windowed);
  ASSERT_TRUE(OpenDisplay(kDisplayWidth, kDisplayHeight, 16, 50, 1));
  EXPECT_FALSE(RetracePaced());
  SetPlatform(nullptr);
}

}  // namespace
