// What assetgen makes: every sheet with its cell geometry, the level images and
// the sounds.
#pragma once

#include <string>
#include <vector>

#include "raster.h"

struct Sheet {
  std::string name;  // catalogue name, e.g. "gfx_heads.png"
  Image image;
  int cellW = 0, cellH = 0, cells = 1;  // cells used
};

std::vector<Sheet> MakeSprites();

struct LevelImage {
  std::string name;  // "level-01.png"
  int w = 480, h = 240;
  std::vector<std::uint8_t> index;  // palette indices, 0 = open space (black)
  std::vector<Rgb> palette;
};
std::vector<LevelImage> MakeLevels();
Image LevelPreview(const LevelImage& level);  // RGB view for the contact sheet

struct Sound {
  std::string name;  // "snd_die.ogg"
  int channels = 1;
  std::vector<float> samples;  // interleaved, 44.1 kHz
};
std::vector<Sound> MakeEffects();
std::vector<Sound> MakeMusic();
bool WriteOggVorbis(const std::string& path, const Sound& sound, float quality);

// The application icon at the desktop's usual sizes: square, 8-bit RGBA.
struct Icon {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};
std::vector<Icon> MakeIcons();
bool WriteRgbaPng(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba);

// Lettering helpers shared by the sprite and contact-sheet code.
struct Lettering {
  Mask mask;
  std::vector<float> dist;  // signed distance per mask pixel
  int maxDist = 8;
  // Signed distance at p, with the mask's top-left placed at origin.
  float Sd(Vec2 p, Vec2 origin) const;
};
// maxInkWidth > 0 narrows wider lettering to that width.
Lettering MakeLettering(const std::string& text, int pixelHeight, float embolden, float shear, int maxDist,
                        const std::string& font = gLetteringFont, int maxInkWidth = 0);
// Plain small label text (contact sheet): white on whatever is there.
void DrawLabel(Image& img, const std::string& text, int x, int y, int px, Rgb colour);
