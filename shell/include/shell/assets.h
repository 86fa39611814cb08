// The files the game loads and how the entity templates are wired to them.
#pragma once

#include "game/entity.h"
#include "media/music_track.h"
#include "media/sound_effect.h"
#include "media/surface.h"

#include <variant>

struct AssetRow {
    std::variant<MusicTrack*, SoundEffect*, Surface*> object;
    char fileName[52];
};

inline constexpr int ASSET_ROWS = 74;
inline constexpr int FIRST_SOUND_ROW = 2;
inline constexpr int FIRST_PICTURE_ROW = 34;
extern const AssetRow assetTable[ASSET_ROWS];

struct TemplateWiring {
    Entity* entityTemplate;
    Surface* firstPicture;
    std::int32_t frameCount;
    Behaviour behaviour;
};

inline constexpr int WIRING_ROWS = 23;
extern const TemplateWiring templateWiringTable[WIRING_ROWS];
