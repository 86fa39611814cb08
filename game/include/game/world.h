// The objects that live for the whole run: the media context and display,
// the asset objects the files fill, the entity templates and the tuning
// settings.
#pragma once

#include "game/entity.h"
#include "media/media_context.h"
#include "media/music_track.h"
#include "media/sound_effect.h"
#include "media/surface.h"

#include <cstdint>

extern MediaContext mediaContext;
extern Surface displaySurface;

extern MusicTrack musicTracks[2];
// Per weapon: slot 0 fire, 1 impact, 2 load; further slots hold loading
// sounds nothing plays.
extern SoundEffect weaponSounds[7][10];
extern SoundEffect goSounds[5];

extern Surface alienPictures[11];
extern Surface parachutePicture;
extern Surface projectilePictures[7][16];
extern Surface shipPictures[4];
extern Surface crosshairPicture;
extern Surface backgroundPicture;
extern Surface endPicture;
extern Surface endLinePictures[5];

extern Entity alienTemplates[11];
extern Entity parachuteTemplate;
extern Entity projectileTemplates[7];
extern Entity shipTemplates[4];

extern const std::int32_t alienDropChance;
extern const std::int32_t descentSpeedCount;
extern const std::int32_t freeFallSpeed;
extern const std::int32_t shotCooldown;
extern const std::int32_t shipInterval;
extern const float angleStep;
extern const float maxAngle;
