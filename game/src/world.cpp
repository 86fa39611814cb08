#include "game/world.h"

MediaContext mediaContext;
Surface displaySurface;

MusicTrack musicTracks[2];
SoundEffect weaponSounds[7][10];
SoundEffect goSounds[5];

Surface alienPictures[11];
Surface parachutePicture;
Surface projectilePictures[7][16];
Surface shipPictures[4];
Surface crosshairPicture;
Surface backgroundPicture;
// No asset row names these; they stay empty and the end screen stays black.
Surface endPicture;
Surface endLinePictures[5];

Entity alienTemplates[11];
Entity parachuteTemplate;
Entity projectileTemplates[7];
Entity shipTemplates[4];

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
