// The images and fonts loaded at start-up, kept for the whole run.
#pragma once

struct TImage;
struct TFont;

extern TImage* imgNewRock;
extern TImage* imgBack1;
extern TImage* imgLandscape;
extern TImage* imgInsider;
extern TImage* imgBlock;
extern TImage* imgHeads;
extern TImage* imgLegs;
extern TImage* imgBullets;
extern TImage* imgBouncer;
extern TImage* imgSpikes;
extern TImage* imgScores;
extern TImage* imgTitleScreen;
extern TImage* imgLogo;
extern TImage* imgBarrier;
extern TImage* imgPowerups;
extern TImage* imgScrollFont;
// Not in the start-up catalogue: the ending loads it on its first run.
extern TImage* imgEarth;

// The engine's built-in font, and the game's TrueType font at 32 pixels.
extern TFont* fontDefault;
extern TFont* fontMain;

// Remembers the built-in font, loads fontMain and selects it.
void LoadFonts();
// Loads every image of the catalogue, in catalogue order. Handles are centred
// (automatic centring must be on) except the three backdrops, which are
// anchored at their top-left corner.
void LoadImages();
