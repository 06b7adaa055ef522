// The game's sounds: the effect handles, the two channels the game keeps,
// the audio steps of start-up, and placing a sound by its source's position.
#pragma once

#include <string_view>

#include "engine/sound.h"

extern TSound* sndShot1;
extern TSound* sndShot2;
extern TSound* sndAlarm;
extern TSound* sndExplode;
extern TSound* sndWallHit;
extern TSound* sndCoin;
extern TSound* sndGunLoad;
extern TSound* sndPowerUp;
extern TSound* sndTeleport;
extern TSound* sndClick;
extern TSound* sndOneUp;
extern TSound* sndDie;
extern TSound* musicTitle;
extern TSound* musicInGame;

// The channel of the most recent effect started by the game itself, and of the music.
extern TChannel lastSoundChannel;
extern TChannel musicChannel;

// Horizontal scroll of the play-field: x + scrollX is a source's x on screen.
extern int scrollX;

// Chooses the output: OpenAL when it starts, otherwise Sonmix, and says which
// on standard output.
void StartAudio();
// Loads the twelve effects, not looping, in catalogue order.
void LoadSoundEffects();
// Plays sndClick and stops it at once, so lastSoundChannel always holds a
// channel for later rate and volume changes.
void PrimeClickChannel();

// The stereo position of a play-field x: 0.003 * (x + scrollX - 320), 0 at
// the screen centre, +-0.96 at its edges, beyond +-1 well off screen.
double ScreenPan(float x);
// Stops the music, lets go of both tunes (only one is held at a time),
// loads the tune at path into `tune`, looping, and plays it on musicChannel.
void PlayMusic(TSound*& tune, std::string_view path);

// Places a channel by the play-field x of its source: p = 0.003 * (x +
// scrollX - 320); inside -1..1 p is the pan, beyond it the sound sits fully on
// its side at volume 2 - |p|.
void PanSmooth(TChannel channel, float x);
// As PanSmooth with p truncated toward zero: centred at full volume within
// about 333 pixels of the screen centre, fully on its side beyond.
void PanStepped(TChannel channel, float x);
