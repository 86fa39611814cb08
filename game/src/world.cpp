#include "game/world.h"

MediaContext mediaContext;
Surface displaySurface;

MusicTrack musicTracks[MUSIC_TRACKS];
SoundEffect weaponSounds[WEAPON_COUNT][WEAPON_SOUND_SLOTS];
SoundEffect goSounds[GO_SOUNDS];

Surface alienPictures[ALIEN_KINDS];
Surface parachutePicture;
Surface projectilePictures[WEAPON_COUNT][ENTITY_MAX_FRAMES];
Surface shipPictures[SHIP_KINDS];
Surface crosshairPicture;
Surface backgroundPicture;
// No asset row names these; they stay empty and the end screen stays black.
Surface endPicture;
Surface endLinePictures[END_LINES];

Entity alienTemplates[ALIEN_KINDS];
Entity parachuteTemplate;
Entity projectileTemplates[WEAPON_COUNT];
Entity shipTemplates[SHIP_KINDS];

const std::int32_t alienDropChance = 100;
const std::int32_t descentSpeedCount = 3;
const std::int32_t freeFallSpeed = 6;
const std::int32_t shotCooldown = 10;
const std::int32_t shipInterval = 100;
// Two degrees in radians.
const float angleStep = 0.034906585f;
// One float step below the float nearest pi, so the turret may pass it by
// less than a step and no further.
const float maxAngle = 3.1415925f;
