// A small scene that exercises the drawing engine end to end: rotating, scaled
// and tinted images, text, alpha and additive blending, a filtered and an
// unfiltered image scaled up. The harness runs it until the game's own
// start-up takes over.
#pragma once

#include <functional>

// Draws and presents frames until maxFrames have been presented (0: no limit)
// or keepGoing returns false.
void RunDemoScene(int maxFrames, const std::function<bool()>& keepGoing = {});
