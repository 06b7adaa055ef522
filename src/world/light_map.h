// The light map: coloured light dropped at play-field points, spread to the
// neighbouring cells and faded a little on every pass, and drawn scaled up as
// a soft additive glow.
#pragma once

struct TImage;

inline constexpr int kLightColumns = 100;
inline constexpr int kLightRows = 50;
inline constexpr int kLightCellSize = 10;  // play-field pixels per cell

// Red, green and blue light of cell (column, row); cell (i, j) covers
// play-field pixels [10(i-1), 10i) x [10(j-1), 10j). Only cells 1..98 x 1..48
// are relaxed; the outer ring only feeds its neighbours.
extern int lightGrid[kLightColumns][kLightRows][3];
// The map as drawn: 100 x 50 pixels, handle at the top-left corner.
extern TImage* lightImage;

// Creates lightImage (once), zeroes the grid and runs one pass so that the
// image starts fully transparent.
void CreateLightMap();
// Zeroes the relaxed cells (1..98 x 1..48), as a new game does.
void ClearInnerLight();
// Adds light at a play-field point. Points whose cell lies outside the grid
// (x or y below -19, x above 989, y above 489) add nothing.
void AddLight(int x, int y, int r, int g, int b);
// One relaxation pass over the inner cells, in place (cells to the left and
// above already hold this pass's values), then the result into lightImage.
void DiffuseLight();
// The faded light of a cell: the sum of its own and its four neighbours' light
// divided by 5.05, truncated toward zero (as a double division would give it).
int FadedSum(long long sum);
// Draws lightImage ten times enlarged at (-10, -10) from the current origin,
// white, unrotated, opaque and with additive blending; leaves scale 1.
void DrawLightMap();
