#include "shell/demo_scene.h"

void RunDemoScene(int maxFrames) { (void)maxFrames; }
