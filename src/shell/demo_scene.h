// A small scene that exercises the drawing engine end to end; the harness runs
// it until the game's own start-up takes over.
#pragma once

// Draws and presents frames until maxFrames have been presented.
void RunDemoScene(int maxFrames);
