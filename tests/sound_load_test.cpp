// Loading sounds: Ogg Vorbis decoded whole from the embedded bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/embedded.h"
#include "engine/sound.h"
#include "sound_fixtures.h"

using namespace soundtest;

namespace {

// Sides of a decoded stereo sound as floats.
std::vector<float> Channel(const TSound& s, int c) {
  std::vector<float> out;
  // Samples are interleaved, so frame i of side c sits at i * channels + c (stereo frame 2, right
  // side: index 5); dividing by 32768 maps int16 onto [-1, 1).
  for (int i = 0; i < s.frames; ++i) out.push_back(s.samples[static_cast<std::size_t>(i) * s.channels + c] / 32768.0f);
  return out;
}

TEST(SoundLoad, DecodesWholeOggVorbisFilesFromEmbeddedBytes) {
  struct Case {
    const char* name;
    int fileChannels, channels, rate, frames, flags;
    double leftHz, rightHz;
  };
  // A three-channel file is left, centre (660 Hz here), right: the centre goes.
  const Case cases[] = {
      {"sound\\tone_mono.ogg", 1, 1, 44100, 13230, 0, 441, 441},
      {"sound\\tone_stereo.ogg", 2, 2, 22050, 11025, SOUND_LOOP, 441, 882},
      {"sound\\tone_3ch.ogg", 3, 2, 44100, 4410, 0, 441, 882},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> pcm;
    // Every side is a tone at amplitude 0.5; the 660 Hz centre is only written into three-channel
    // files.
    const std::vector<float> left = ToFloat(Tone(c.leftHz, c.frames, c.rate, 0.5));
    const std::vector<float> centre = ToFloat(Tone(660, c.frames, c.rate, 0.5));
    const std::vector<float> right = ToFloat(Tone(c.rightHz, c.frames, c.rate, 0.5));
    // Frames are interleaved as the file expects: mono gets left only, stereo gets left and right,
    // and three channels get left, centre and right.
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.frames); ++i) {
      pcm.push_back(left[i]);
      if (c.fileChannels == 3) pcm.push_back(centre[i]);
      if (c.fileChannels >= 2) pcm.push_back(right[i]);
    }
    static std::vector<std::vector<std::uint8_t>> files;  // registered bytes must outlive the test
    files.push_back(EncodeOggVorbis(pcm, c.fileChannels, c.rate));
    // An empty encoder result means no encoder library, so the test is skipped rather than failed.
    if (files.back().empty()) GTEST_SKIP() << "libvorbisenc.so.2 is not installed: no Ogg fixtures";
    RegisterEmbeddedFile(c.name, files.back().data(), files.back().size());

    // The "incbin::" prefix makes the loader read the bytes registered under the name that
    // follows.
    TSound* s = LoadSoundFile(std::string("incbin::") + c.name, c.flags);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channels, c.channels);
    EXPECT_EQ(s->sampleRate, c.rate);
    EXPECT_EQ(s->frames, c.frames);  // Vorbis keeps the exact sample count
    // Looping is expected only when SOUND_LOOP was passed.
    EXPECT_EQ(s->loop, c.flags == SOUND_LOOP);
    const std::vector<float> l = Channel(*s, 0);
    EXPECT_NEAR(ToneAmplitude(l, c.leftHz, c.rate), 0.5, 0.03);
    if (c.channels == 2) {
      const std::vector<float> r = Channel(*s, 1);
      EXPECT_NEAR(ToneAmplitude(r, c.rightHz, c.rate), 0.5, 0.03);
      EXPECT_LT(ToneAmplitude(l, c.rightHz, c.rate), 0.02);  // the sides are not mixed together
      // For the stereo file no 660 Hz tone was ever written, so this check only has force for the
      // three-channel file, where it shows the centre was dropped rather than mixed into either
      // side.
      EXPECT_LT(ToneAmplitude(l, 660, c.rate) + ToneAmplitude(r, 660, c.rate), 0.02);
    }
    FreeSound(s);
  }
}

TEST(SoundLoad, AnythingButOggVorbisGivesNull) {
  const std::vector<float> pcm = ToFloat(Tone(441, 4410, 44100, 0.5));
  static const std::vector<std::uint8_t> ogg = EncodeOggVorbis(pcm, 1, 44100);
  if (ogg.empty()) GTEST_SKIP() << "libvorbisenc.so.2 is not installed: no Ogg fixtures";

  // Keeps only the first 60 bytes of a valid stream.
  static const std::vector<std::uint8_t> truncated(ogg.begin(), ogg.begin() + 60);
  // 4000 copies of one byte value, with no format signature.
  static const std::vector<std::uint8_t> garbage(4000, 0x5A);
  static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  static const std::uint8_t wav[] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  // An Ogg page whose stream is not Vorbis: the first page with its codec
  // signature overwritten.
  static std::vector<std::uint8_t> notVorbis = ogg;
  // The i + 6 bound keeps the six-byte compare inside the buffer; only the first match is
  // replaced, and the replacement has the same length, so every later offset stays the same.
  for (std::size_t i = 0; i + 6 < notVorbis.size(); ++i) {
    if (std::memcmp(&notVorbis[i], "vorbis", 6) == 0) {
      std::memcpy(&notVorbis[i], "speexx", 6);
      break;
    }
  }
  RegisterEmbeddedFile("bad\\truncated.ogg", truncated.data(), truncated.size());
  RegisterEmbeddedFile("bad\\garbage.ogg", garbage.data(), garbage.size());
  RegisterEmbeddedFile("bad\\image.png", png, sizeof png);
  RegisterEmbeddedFile("bad\\sound.wav", wav, sizeof wav);
  // Registers a zero-length file; the pointer is never meant to be read.
  RegisterEmbeddedFile("bad\\empty.ogg", png, 0);
  RegisterEmbeddedFile("bad\\other_codec.ogg", notVorbis.data(), notVorbis.size());
  // Besides the registered bad files, the list has an embedded name that was never registered and
  // a filesystem path that does not exist.
  for (const char* path : {"incbin::bad\\truncated.ogg", "incbin::bad\\garbage.ogg", "incbin::bad\\image.png",
                           "incbin::bad\\sound.wav", "incbin::bad\\empty.ogg", "incbin::bad\\other_codec.ogg",
                           "incbin::bad\\missing.ogg", "/nonexistent/zorbex/sound.ogg"}) {
    EXPECT_EQ(LoadSoundFile(path, 0), nullptr) << path;
  }
  // The fixture itself is good: the failures above are the files' own.
  RegisterEmbeddedFile("good.ogg", ogg.data(), ogg.size());
  TSound* s = LoadSoundFile("incbin::good.ogg", 0);
  ASSERT_NE(s, nullptr);
  FreeSound(s);
}

}  // namespace
