/*
 * Start-up picks a driver, loads the effects and primes the click channel. PlayMusic frees both
 * tunes before loading, so afterwards only the tune it was given holds a sound. The panning
 * helpers turn a source's play-field x into a pan and volume through ScreenPan and
 * PlaceByPosition.
 */
#include "world/sounds.h"

#include <cmath>

#include "engine/stream.h"
#include "world/game_state.h"

TSound* sndShot1 = nullptr;
TSound* sndShot2 = nullptr;
TSound* sndAlarm = nullptr;
TSound* sndExplode = nullptr;
TSound* sndWallHit = nullptr;
TSound* sndCoin = nullptr;
TSound* sndGunLoad = nullptr;
TSound* sndPowerUp = nullptr;
TSound* sndTeleport = nullptr;
TSound* sndClick = nullptr;
TSound* sndOneUp = nullptr;
TSound* sndDie = nullptr;
TSound* musicTitle = nullptr;
TSound* musicInGame = nullptr;

TChannel lastSoundChannel;
TChannel musicChannel;

void StartAudio() {
  if (SelectAudioDriver("OpenAL")) {
    PrintLine("OPENAL AUDIO SET");
  } else {
    SelectAudioDriver("Sonmix");
    PrintLine("SONMIX AUDIO SET");
  }
}

void LoadSoundEffects() {
  struct Effect {
    TSound** handle;
    const char* path;
  };
  static const Effect effects[] = {
      {&sndShot1, "incbin::sound\\snd_shot1.ogg"},       {&sndShot2, "incbin::sound\\snd_shot2.ogg"},
      {&sndAlarm, "incbin::sound\\snd_alarm.ogg"},       {&sndExplode, "incbin::sound\\snd_explode.ogg"},
      {&sndWallHit, "incbin::sound\\snd_wallhit.ogg"},   {&sndCoin, "incbin::sound\\snd_coin.ogg"},
      {&sndGunLoad, "incbin::sound\\snd_gunload.ogg"},   {&sndPowerUp, "incbin::sound\\snd_powerup.ogg"},
      {&sndTeleport, "incbin::sound\\snd_teleport.ogg"}, {&sndClick, "incbin::sound\\snd_click.ogg"},
      {&sndOneUp, "incbin::sound\\snd_1up.ogg"},         {&sndDie, "incbin::sound\\snd_die.ogg"},
  };
  for (const Effect& e : effects) {
    FreeSound(*e.handle);  // a second start-up (tests) replaces the first one's
    *e.handle = LoadSoundFile(e.path, 0);
  }
}

void PlayMusic(TSound*& tune, std::string_view path) {
  ChannelStop(musicChannel);
  FreeSound(musicTitle);
  musicTitle = nullptr;
  FreeSound(musicInGame);
  musicInGame = nullptr;
  tune = LoadSoundFile(path, SOUND_LOOP | SOUND_STREAM);
  musicChannel = PlaySoundOn(tune);
}

void PrimeClickChannel() {
  lastSoundChannel = PlaySoundOn(sndClick);
  ChannelStop(lastSoundChannel);
}

namespace {

// For p strictly inside -1..1 only the pan changes. Otherwise, p = 1.5 gives pan 1 at volume 0.5,
// and p = -1 exactly takes the second branch: pan -1 at volume 1.
void PlaceByPosition(TChannel channel, double p) {
  if (p > -1 && p < 1) {
    ChannelPan(channel, static_cast<float>(p));
  } else {
    ChannelPan(channel, p < 0 ? -1.0f : 1.0f);
    ChannelVolume(channel, static_cast<float>(2 - std::fabs(p)));
  }
}

}  // namespace

double ScreenPan(float x) { return 0.003 * (static_cast<double>(x) + scrollX - 320); }

void PanSmooth(TChannel channel, float x) { PlaceByPosition(channel, ScreenPan(x)); }

void PanStepped(TChannel channel, float x) { PlaceByPosition(channel, std::trunc(ScreenPan(x))); }
