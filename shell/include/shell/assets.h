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
// Music rows first, then sounds, then pictures from this row on.
inline constexpr int ASSET_FIRST_PICTURE_ROW = 34;
extern const AssetRow assetTable[ASSET_ROWS];

// Lambdas joined into one overloaded function object.
template <class... Actions> struct Overloaded : Actions... { using Actions::operator()...; };

// The one walk over assetTable, for start-up and shutdown alike: hands each
// row's object, in row order, to the overload of `action` for its kind, with
// the row's file name. Stops at the first row whose action returns nonzero
// and returns that row; null when every row went through.
template <class Action> const AssetRow* walkAssetTable(Action&& action) {
    for (const AssetRow& row : assetTable) {
        const int result =
            std::visit([&](auto* object) { return static_cast<int>(action(*object, row.fileName)); }, row.object);
        if (result != 0)
            return &row;
    }
    return nullptr;
}

struct TemplateWiring {
    Entity* entityTemplate;
    Surface* firstPicture;
    std::int32_t frameCount;
    Behaviour behaviour;
};

inline constexpr int WIRING_ROWS = 23;
extern const TemplateWiring templateWiringTable[WIRING_ROWS];
