#include "objects/player.h"

void TPlayer::Draw() {}

void TPlayer::Update() {}
