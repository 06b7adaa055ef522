// Placing a sound by the position of its source: PanSmooth and PanStepped,
// heard through Sonmix (left and right levels give back pan and volume).
#include <gtest/gtest.h>

#include <vector>

#include "engine/platform/virtual_platform.h"
#include "sound_fixtures.h"
#include "world/sounds.h"

using namespace soundtest;

namespace {

TEST(SoundPan, SmoothAndSteppedPlaceSourcesByScreenPosition) {
  struct Case {
    const char* what;
    bool stepped;
    float x;
    int scroll;
    float left, right;  // expected gains: volume and pan under the balance law
  };
  const Case cases[] = {
      {"centre, smooth", false, 320, 0, 1, 1},
      {"centre, stepped", true, 320, 0, 1, 1},
      {"centre of a scrolled view, smooth", false, 640, -320, 1, 1},
      {"centre of a scrolled view, stepped", true, 640, -320, 1, 1},
      // p = 1.5: fully right, volume 2 - 1.5; stepped p = 1: fully right at 1.
      {"500 px right, smooth", false, 820, 0, 0, 0.5f},
      {"500 px right, stepped", true, 1140, -320, 0, 1},
      {"500 px left, smooth", false, -180, 0, 0.5f, 0},
      {"500 px left, stepped", true, -180, 0, 1, 0},
      // p = 0.6: panned within the field at full volume; stepped: centred.
      {"200 px right, smooth", false, 520, 0, 0.4f, 1},
      {"200 px right, stepped", true, 520, 0, 1, 1},
      // The step falls at 1000/3 px.
      {"333 px left, stepped", true, -13, 0, 1, 1},
      {"334 px left, stepped", true, -14, 0, 1, 0},
  };

  VirtualPlatform platform;
  SetPlatform(&platform);
  platform.SetCaptureAudio(true);
  ASSERT_EQ(SelectAudioDriver("Sonmix"), 1);
  const std::vector<std::int16_t> pcm = Tone(441, 4410, 44100, 0.5);
  TSound* tone = SoundFromSamples(pcm.data(), 4410, 1, 44100, 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scrollX = c.scroll;
    TChannel ch = PlaySoundOn(tone);
    if (c.stepped) PanStepped(ch, c.x);
    else PanSmooth(ch, c.x);
    const std::size_t before = platform.CapturedAudio().size();
    platform.Advance(150);
    const std::vector<float> out(platform.CapturedAudio().begin() + static_cast<std::ptrdiff_t>(before),
                                 platform.CapturedAudio().end());
    EXPECT_NEAR(Peak(Side(out, 0)), 0.5f * c.left, 0.003f);
    EXPECT_NEAR(Peak(Side(out, 1)), 0.5f * c.right, 0.003f);
  }
  scrollX = 0;
  FreeSound(tone);
  CloseAudioDriver();
  SetPlatform(nullptr);
}

}  // namespace
