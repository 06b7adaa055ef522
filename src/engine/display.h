// The display, the drawing state and immediate-mode drawing into a 640 x 480
// 0xAARRGGBB back buffer. Every drawing call reads the drawing state at the
// moment of the call. Positions and sizes are in display pixels, angles in
// degrees; a positive rotation turns clockwise on the screen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/raster.h"

struct TImage;

inline constexpr int kDisplayWidth = 640;
inline constexpr int kDisplayHeight = 480;

enum : int {
  BLEND_MASK = 1,   // pixels with alpha >= 1/2 replace the destination, others are skipped
  BLEND_SOLID = 2,  // the source replaces the destination
  BLEND_ALPHA = 3,  // source * alpha + destination * (1 - alpha)
  BLEND_ADD = 4,    // source * alpha + destination
  BLEND_MULTIPLY = 5,  // destination * source
};

// The drawing state, as every call reads it.
struct DrawState {
  int r = 255, g = 255, b = 255;
  std::uint8_t alpha8 = 255;  // integer part of 255 * alpha
  int blend = BLEND_MASK;
  float lineWidth = 1;
  float rotation = 0;
  float sx = 1, sy = 1;
  float ox = 0, oy = 0;
  int viewX = 0, viewY = 0, viewW = kDisplayWidth, viewH = kDisplayHeight;
  DrawMatrix matrix;
};
const DrawState& CurrentDrawState();
// Restores the initial drawing state (tests and the harness).
void ResetDrawState();

// Opens the display (full screen when flags is 0 on the real platform) and sets
// up the pacing of PresentFrame. Returns false when no display can be opened.
bool OpenDisplay(int width, int height, int depth, int refreshHz, int flags);
// Shows the back buffer; sync -1 paces to the display's refresh rate.
void PresentFrame(int sync);
// Fills the back buffer with the clear colour (black).
void ClearFrame();
// True when presents are paced by the display's vertical retrace rather than
// by the software timer.
bool RetracePaced();
// Sets it: a replayed game is paced as its recording was.
void SetRetracePaced(bool paced);

void SetDrawColour(int r, int g, int b);
void SetDrawAlpha(float alpha);
void SetBlendMode(int mode);
void SetLineThickness(float width);
void SetDrawRotation(float degrees);
void SetDrawScale(float sx, float sy);
void SetDrawOrigin(float x, float y);
void SetViewRect(int x, int y, int w, int h);

void FillRect(float x, float y, float w, float h);
void FillOval(float x, float y, float w, float h);
// Points as x0, y0, x1, y1, ...
void FillPolygon(std::span<const float> xy);
void DrawLineSeg(float x1, float y1, float x2, float y2, int includeLastPixel);
void DrawImageFrame(TImage* image, float x, float y, int frame);

// The back buffer, kDisplayWidth x kDisplayHeight pixels, row by row.
std::uint32_t* BackBuffer();
// Copies the back buffer from (x, y) on into frame of image (outside the
// display reads as black; a masked image gets its mask colour made
// transparent). Nothing for a null image or a frame out of range.
void GrabSpriteFromScreen(TImage* image, int x, int y, int frame);

// Draws a frame with its handle at the display point (ax, ay), origin not added:
// the common path of images and text.
void DrawFrameAtAnchor(TImage* image, int frame, float ax, float ay, const DrawMatrix& m);

// What image drawing composited, kept to be composited again: runs of shaded
// (sampled and modulated) premultiplied pixels with the back-buffer offset each
// lands at. Compositing them again gives exactly what the same calls in the same
// drawing state would, over whatever the back buffer holds then.
struct ShadedRuns {
  struct Run {
    std::int32_t at, n;  // back-buffer offset and length; pixels follow those of the run before
  };
  std::vector<Run> runs;
  std::vector<std::uint32_t> pixels;
  int blend = 0;
  bool complete = true;  // false once a call drew in a mode that writes no shaded pixels
};
// While into is set, image drawing also appends what it composites there (null
// stops). Mixed blending modes or the mask and solid modes leave it incomplete.
void RecordShadedRuns(ShadedRuns* into);
// Runs that cover no pixel twice are put in back-buffer order and joined where
// they meet: fewer, longer runs, the same result.
void JoinShadedRuns(ShadedRuns& runs);
// Composites recorded runs into the back buffer, in their blending mode.
void CompositeShadedRuns(const ShadedRuns& runs);
