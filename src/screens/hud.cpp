/*
 * Draws the status panel at the top of the screen and the blinking messages over the play-field,
 * using the shared game state. DrawHud builds its text with HudStatusLine and picks the loss text
 * with LossMessage. The panel stays at the screen origin, while the messages follow slideY.
 */
#include "screens/hud.h"

#include <cstdio>

#include "engine/display.h"
#include "engine/font.h"
#include "objects/player.h"
#include "world/assets.h"
#include "world/game_state.h"

std::string HudStatusLine(int score, int timeLeft, int level, int lives) {
  char line[96];
  // Minutes are timeLeft / 60 and seconds are timeLeft % 60, padded to two digits, so 95 seconds
  // shows as 1:35.
  std::snprintf(line, sizeof line, "%07d  %d:%02d  %02d  L:%d", score, timeLeft / 60, timeLeft % 60, level, lives);
  return line;
}

const char* LossMessage(int timeLeft, int lives) {
  if (lives > 1) return timeLeft == 0 ? "TIME UP!" : "OUCH!";
  if (lives == 1) return "GAME OVER";
  return nullptr;
}

namespace {

// A big red message centred on the play-field (drawn at double size).
void DrawMessage(const char* text) {
  SetDrawScale(2, 2);
  SetDrawColour(255, 0, 0);
  // At scale 2 the text is drawn at twice its measured width, so subtracting the width once
  // centres it on x 320.
  DrawTextAt(text, static_cast<float>(320 - TextPixelWidth(text)), 250);
  SetDrawScale(1, 1);
  SetDrawColour(255, 255, 255);
}

}  // namespace

void DrawHud() {
  SetDrawRotation(0);
  SetBlendMode(BLEND_ALPHA);
  SetDrawOrigin(0, 0);
  SetDrawScale(1, 1);

  SetDrawAlpha(0.25f);
  SetDrawColour(0, 0, 255);
  FillRect(105, 15, 430, 32);
  SetDrawAlpha(0.75f);
  SetDrawColour(0, 255, 255);
  DrawLineSeg(105, 15, 535, 15, 1);
  DrawLineSeg(105, 47, 535, 47, 1);
  DrawLineSeg(105, 15, 105, 47, 1);
  DrawLineSeg(535, 15, 535, 47, 1);

  // Cyan text with a dark outline: four black copies around it.
  SelectFont(fontDefault);
  SetDrawScale(2, 2);
  // With no player the lives count as 0, which also makes LossMessage return null.
  const int lives = player ? player->lives : 0;
  const std::string line = HudStatusLine(score, timeLeft, levelNumber, lives);
  SetDrawColour(0, 0, 0);
  DrawTextAt(line, 142, 20);
  DrawTextAt(line, 138, 16);
  DrawTextAt(line, 142, 16);
  DrawTextAt(line, 138, 20);
  SetDrawColour(0, 255, 255);
  DrawTextAt(line, 140, 18);

  // The messages slide with the play-field.
  SelectFont(fontMain);
  SetDrawOrigin(0, static_cast<float>(slideY));
  // The text shows only while the counter modulo 50 lies between 26 and 49, so it blinks; an
  // introDelay of 0 never shows it.
  if (introDelay % 50 > 25) DrawMessage("READY");
  if (levelLost == 1 && endCounter % 50 > 25) {
    if (const char* message = LossMessage(timeLeft, lives)) DrawMessage(message);
  }
}
