#include "objects/scenery.h"

void TBlock::Draw() {}

void TSpike::Draw() {}
