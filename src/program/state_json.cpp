/*
 * Builds one flat JSON object from the game's globals by appending fields to a string in a fixed
 * order: frame and screen, then counters, player fields and object counts. Lives and the player's
 * position, weapon and timers appear only once a player exists, so lines written before StartUp
 * creates one lack those keys.
 */
#include "program/state_json.h"

#include "controls/controls.h"
#include "objects/player.h"
#include "world/game_state.h"

namespace {

// Prefixes every field with a comma, which is valid only because GameStateJson always opens the
// object with the frame field.
void AddField(std::string& json, const char* name, int value) {
  json += ",\"";
  json += name;
  json += "\":";
  json += std::to_string(value);
}

}  // namespace

std::string GameStateJson(int frame) {
  std::string json = "{\"frame\":" + std::to_string(frame);
  json += ",\"screen\":\"";
  json += currentScreen;
  json += "\"";
  AddField(json, "levelNumber", levelNumber);
  AddField(json, "score", score);
  if (player) AddField(json, "lives", player->lives);
  AddField(json, "timeLeft", timeLeft);
  AddField(json, "introDelay", introDelay);
  AddField(json, "slideY", slideY);
  AddField(json, "endCounter", endCounter);
  AddField(json, "levelLost", levelLost);
  AddField(json, "controlScheme", controlScheme);
  AddField(json, "effectsLevel", effectsLevel);
  if (player) {
    AddField(json, "x", player->x);
    AddField(json, "y", player->y);
    AddField(json, "weapon", player->weapon);
    AddField(json, "fireDelay", player->fireDelay);
    AddField(json, "shieldTicks", player->shieldTicks);
  }
  AddField(json, "rocks", rocks.Count());
  AddField(json, "shots", shots.Count());
  AddField(json, "effects", effects.Count());
  AddField(json, "bouncers", bouncers.Count());
  AddField(json, "bonuses", bonuses.Count());
  AddField(json, "blocks", blocks.Count());
  AddField(json, "spikes", spikes.Count());
  json += "}";
  return json;
}
