#include "objects/bonus.h"

void TBonus::Draw() {}

void TBonus::Update() {}
