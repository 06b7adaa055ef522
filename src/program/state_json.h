// The game's state as one line of JSON: what the harness writes with
// --state-every and a recording keeps after every frame to check its replay.
#pragma once

#include <string>

// One JSON object (no line end) describing the game's state at frame.
std::string GameStateJson(int frame);
