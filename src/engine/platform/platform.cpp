/*
 * Holds the engine's single platform pointer, which stays null until SetPlatform installs one.
 */
#include "engine/platform/platform.h"

namespace {
Platform* g_platform = nullptr;
}

Platform* GetPlatform() { return g_platform; }
void SetPlatform(Platform* platform) { g_platform = platform; }
