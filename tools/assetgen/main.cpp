// assetgen: writes every image, level picture, sound effect and tune of the game
// under an assets folder, the manifest that embeds them, a labelled contact
// sheet of all pictures for review, and the desktop icons (icons/zorbex-SIZE.png,
// installed, not embedded).
//
//   assetgen ASSETS_DIR CONTACT_SHEET.png [images|levels|sounds|icons]...
//
// With no part named, everything is made. Output is the same on every run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "assets.h"

namespace fs = std::filesystem;

namespace {

// The TrueType font is embedded from its Debian package rather than committed.
// Unlike everything this generator makes (MIT), it keeps its own licence, the
// SIL Open Font License 1.1: packaging/copyright carries its notice and text.
const char* kFontPath = "/usr/share/fonts/opentype/jura/Jura-Bold.otf";

// Manifest order of the images; each name serves as both NAME and PATH, so the file is expected
// directly under the assets folder.
const char* kSpriteOrder[] = {"gfx_newrock.png", "gfx_back1.png",  "landscape.png",      "insider.png",
                              "gfx_block.png",   "gfx_heads.png",  "gfx_legs.png",       "gfx_bullets.png",
                              "gfx_bouncer.png", "gfx_spikes.png", "gfx_scores.png",     "gfx_titlescreen.png",
                              "gfx_logo.png",    "gfx_barrier.png", "gfx_powerups.png",  "gfx_scrollfont.png",
                              "gfx_earth.png"};
const char* kSoundOrder[] = {"snd_shot1.ogg", "snd_shot2.ogg",  "snd_alarm.ogg",   "snd_explode.ogg",
                             "snd_wallhit.ogg", "snd_coin.ogg", "snd_gunload.ogg", "snd_powerup.ogg",
                             "snd_teleport.ogg", "snd_click.ogg", "snd_1up.ogg",   "snd_die.ogg",
                             "music_ingame.ogg", "music_zorbex.ogg"};

// Builds the catalogue from the fixed lists alone, so every entry is listed whatever parts were
// asked for, and no file is checked for existence.
void WriteManifest(const fs::path& dir) {
  std::ofstream out(dir / "manifest.txt", std::ios::binary);
  out << "# The embedded asset catalogue: NAME<TAB>PATH, one file per line.\n"
         "# NAME is the name the game opens after \"incbin::\"; PATH is relative to this folder\n"
         "# or absolute (the TrueType font comes from a Debian font package).\n"
         "# radio.ttf is Jura Bold from Debian's fonts-jura, under the SIL Open Font\n"
         "# License 1.1 (see packaging/copyright); everything else here is MIT.\n"
         "# Written by tools/assetgen (scripts/make-assets.sh); edit the generator, not this file.\n";
  // The font alone has an absolute path: it is referenced where it is installed, not copied into
  // the assets folder.
  out << "radio.ttf\t" << kFontPath << "\n";
  for (const char* name : kSpriteOrder) out << name << "\t" << name << "\n";
  // Lists level-01 to level-23 without number 5, which makes 22 entries; %02d pads to two digits,
  // so 7 gives level-07.png.
  for (int n = 1; n <= 23; ++n) {
    if (n == 5) continue;
    char name[32];
    std::snprintf(name, sizeof name, "level-%02d.png", n);
    // The name side uses a backslash and the path side a forward slash, e.g. levels\level-07.png,
    // a tab, then levels/level-07.png.
    out << "levels\\" << name << "\tlevels/" << name << "\n";
  }
  for (const char* name : kSoundOrder) out << "sound\\" << name << "\tsound/" << name << "\n";
}

// Every image and frame on one large sheet, each labelled with its name and
// each frame with its number, on a mid-grey grid so black edges show.
void WriteContactSheet(const std::string& path, const std::vector<Sheet>& sprites, const std::vector<LevelImage>& levels) {
  // Every item keeps an 8-pixel margin, so a row wraps when an item would pass x = 1592.
  const int width = 1600, gap = 6;
  struct Placed {
    const Image* img;
    std::string label;
    int x, y;
  };
  std::vector<Placed> items;
  std::vector<std::pair<std::string, int>> headings;
  int y = 8;
  // items keep pointers into owned; the reserve stops push_back from reallocating and moving them,
  // which holds while no more than 2000 images are added.
  std::vector<Image> owned;
  owned.reserve(2000);
  for (const Sheet& s : sprites) {
    headings.push_back({s.name + "  (" + std::to_string(s.image.w) + "x" + std::to_string(s.image.h) + ", cells " +
                            std::to_string(s.cellW) + "x" + std::to_string(s.cellH) + " used " + std::to_string(s.cells) + ")",
                        y});
    y += 22;
    // Cells up to 64x82 are doubled: a 32x32 cell takes a 64x80 slot, the extra 16 rows being room
    // for its number.
    const int scale = s.cellW <= 64 && s.cellH <= 82 ? 2 : 1;
    const int cw = s.cellW * scale, ch = s.cellH * scale + 16;
    int x = 8;
    // Cells are read row by row from the sheet image: with 8 columns, cell 10 is column 2 of row
    // 1.
    const int cols = s.image.w / s.cellW;
    for (int c = 0; c < s.cells; ++c) {
      Image cell(s.cellW, s.cellH);
      for (int yy = 0; yy < s.cellH; ++yy)
        for (int xx = 0; xx < s.cellW; ++xx) cell.at(xx, yy) = s.image.at((c % cols) * s.cellW + xx, (c / cols) * s.cellH + yy);
      owned.push_back(scale > 1 ? Scaled(cell, scale) : cell);
      if (x + cw > width - 8) x = 8, y += ch + gap;
      items.push_back({&owned.back(), s.cells > 1 ? std::to_string(c) : "", x, y});
      x += cw + gap;
    }
    y += ch + gap + 6;
  }
  headings.push_back({"levels (480x240 palette images at 1x; the game draws them at 2x)", y});
  y += 22;
  int x = 8;
  for (const LevelImage& l : levels) {
    owned.push_back(LevelPreview(l));
    // Each level takes a fixed 480-wide slot plus 26: x = 8, 514 and 1020 fit, and the next would
    // end at 2006, so three go in each row.
    if (x + 480 > width - 8) x = 8, y += 240 + 16 + gap;
    items.push_back({&owned.back(), l.name, x, y});
    x += 480 + gap + 20;
  }
  // The sheet height is known only now: the last row's top plus its 240 pixels and label room.
  y += 240 + 24;
  Image sheet(width, y);
  for (auto& p : sheet.px) p = C(40, 40, 48);
  for (const auto& [text, hy] : headings) DrawLabel(sheet, text, 8, hy + 2, 14, C(255, 255, 160));
  for (const Placed& p : items) {
    // A one-pixel frame just outside each image, clipped to the sheet, shows its exact bounds once
    // the image is blitted inside it.
    for (int yy = -1; yy <= p.img->h; ++yy)
      for (int xx = -1; xx <= p.img->w; ++xx)
        if (yy == -1 || xx == -1 || yy == p.img->h || xx == p.img->w)
          if (p.x + xx >= 0 && p.y + yy >= 0 && p.x + xx < sheet.w && p.y + yy < sheet.h) sheet.at(p.x + xx, p.y + yy) = C(90, 90, 110);
    Blit(sheet, *p.img, p.x, p.y);
    if (!p.label.empty()) DrawLabel(sheet, p.label, p.x + 1, p.y + p.img->h + 3, 10, C(200, 220, 255));
  }
  WriteRgbPng(path, sheet);
}

}  // namespace

int main(int argc, char** argv) {
  // The exit status is 2 for a usage error, 1 when any write fails, and 0 otherwise.
  if (argc < 3) {
    std::fprintf(stderr, "usage: assetgen ASSETS_DIR CONTACT_SHEET.png [images|levels|sounds|icons]...\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const std::string sheetPath = argv[2];
  std::set<std::string> parts;
  for (int i = 3; i < argc; ++i) parts.insert(argv[i]);
  // No part named means every part; an unknown name matches nothing but still turns that default
  // off.
  auto want = [&](const char* p) { return parts.empty() || parts.count(p); };
  fs::create_directories(dir / "levels");
  fs::create_directories(dir / "sound");
  // A missing font only warns; the run goes on and the manifest still names its path.
  if (!fs::exists(kFontPath)) std::fprintf(stderr, "assetgen: warning: %s is missing (install fonts-jura)\n", kFontPath);
  WriteManifest(dir);
  // Each write's result is and-ed into ok, so one failure does not stop later files from being
  // written but does make the exit status 1.
  bool ok = true;

  std::vector<Sheet> sprites;
  std::vector<LevelImage> levels;
  if (want("images")) {
    sprites = MakeSprites();
    for (const Sheet& s : sprites) ok &= WriteRgbPng((dir / s.name).string(), s.image);
    std::printf("assetgen: %zu images\n", sprites.size());
  }
  if (want("levels")) {
    levels = MakeLevels();
    for (const LevelImage& l : levels)
      ok &= WritePalettePng((dir / "levels" / l.name).string(), l.w, l.h, l.index, l.palette);
    std::printf("assetgen: %zu level images\n", levels.size());
  }
  // The sheet shows only what this run made; with just levels asked for, it holds no sprite
  // sheets.
  if (!sprites.empty() || !levels.empty()) {
    // A bare file name has an empty parent path, so the current folder is used instead.
    fs::create_directories(fs::path(sheetPath).parent_path().empty() ? "." : fs::path(sheetPath).parent_path());
    WriteContactSheet(sheetPath, sprites, levels);
  }
  if (want("sounds")) {
    for (const Sound& s : MakeEffects()) ok &= WriteOggVorbis((dir / "sound" / s.name).string(), s, 0.4f);
    for (const Sound& s : MakeMusic()) ok &= WriteOggVorbis((dir / "sound" / s.name).string(), s, 0.25f);
    std::printf("assetgen: 14 sounds\n");
  }
  if (want("icons")) {
    fs::create_directories(dir / "icons");
    const std::vector<Icon> icons = MakeIcons();
    // Icons are square: size 48 gives a 48x48 file whose name ends in -48.png.
    for (const Icon& i : icons)
      ok &= WriteRgbaPng((dir / "icons" / ("zorbex-" + std::to_string(i.size) + ".png")).string(), i.size, i.size, i.rgba);
    std::printf("assetgen: %zu icons\n", icons.size());
  }
  if (!ok) {
    std::fprintf(stderr, "assetgen: some files could not be written\n");
    return 1;
  }
  return 0;
}
