// The objects that live for the whole run: the media context and display,
// the asset objects the files fill, the entity templates and the tuning
// settings.
#pragma once

#include "game/entity.h"
#include "game/rules.h"
#include "media/media_context.h"
#include "media/music_track.h"
#include "media/sound_effect.h"
#include "media/surface.h"

#include <cstdint>

extern MediaContext mediaContext;
extern Surface displaySurface;

extern MusicTrack musicTracks[MUSIC_TRACKS];
extern SoundEffect weaponSounds[WEAPON_COUNT][WEAPON_SOUND_SLOTS];
extern SoundEffect goSounds[GO_SOUNDS];

extern Surface alienPictures[ALIEN_KINDS];
extern Surface parachutePicture;
extern Surface projectilePictures[WEAPON_COUNT][ENTITY_MAX_FRAMES];
extern Surface shipPictures[SHIP_KINDS];
extern Surface crosshairPicture;
extern Surface backgroundPicture;
extern Surface endPicture;
extern Surface endLinePictures[END_LINES];

extern Entity alienTemplates[ALIEN_KINDS];
extern Entity parachuteTemplate;
extern Entity projectileTemplates[WEAPON_COUNT];
extern Entity shipTemplates[SHIP_KINDS];

extern const std::int32_t alienDropChance;
extern const std::int32_t descentSpeedCount;
extern const std::int32_t freeFallSpeed;
extern const std::int32_t shotCooldown;
extern const std::int32_t shipInterval;
extern const float angleStep;
extern const float maxAngle;
