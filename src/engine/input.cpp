#include "engine/input.h"

void ResetInputState() {}
