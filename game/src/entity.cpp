#include "game/entity.h"

#include "game/world.h"

#include <cstddef>
#include <limits>

EntityList entityList;

EntityList::EntityList() : sentinel_{&sentinel_, &sentinel_, Entity{}} {}

EntityList::~EntityList() { clear(); }

void EntityList::append(const Entity& entity) {
    Node* node = new Node{sentinel_.prev, &sentinel_, entity};
    sentinel_.prev->next = node;
    sentinel_.prev = node;
}

void EntityList::erase(Node* node) {
    if (node == nullptr || node == &sentinel_)
        return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    delete node;
}

void EntityList::clear() {
    while (!empty())
        erase(first());
}

EntityList::Node* EntityList::nodeOf(Entity& entity) {
    return reinterpret_cast<Node*>(reinterpret_cast<char*>(&entity) - offsetof(Node, entity));
}

std::size_t EntityList::size() const {
    std::size_t count = 0;
    for (const Node* node = sentinel_.next; node != &sentinel_; node = node->next)
        ++count;
    return count;
}

namespace {

// Truncates toward zero; a position beyond the int range (only an entity
// that drifts forever gets there) is held at the nearest end instead of
// being undefined.
std::int32_t toColumn(float value) {
    if (!(value > -2147483648.0f))
        return value != value ? 0 : std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

} // namespace

void updateAndDrawEntities() {
    if (entityList.empty())
        return;

    // An element whose behaviour asked for removal stays until the next one's
    // turn, so it is drawn once more and the walk never steps off it.
    EntityList::Node* pending = nullptr;
    EntityList::Node* node = entityList.first();
    while (true) {
        if (pending != nullptr) {
            entityList.erase(pending);
            pending = nullptr;
        }

        Entity& entity = node->entity;
        entity.x = entity.x + entity.vx;
        entity.y = entity.y + entity.vy;

        const std::int32_t result = entity.behaviour != nullptr ? entity.behaviour(entity) : 0;

        const std::int32_t column = toColumn(entity.x);
        const std::int32_t row = toColumn(entity.y);
        if (entity.frameIndex >= 0 && entity.frameIndex < ENTITY_MAX_FRAMES &&
            entity.frames[entity.frameIndex] != nullptr)
            displaySurface.blitAt(*entity.frames[entity.frameIndex], column, row, DDBLT_KEYSRC);

        entity.frameIndex = entity.frameIndex + 1;
        if (entity.frameIndex >= entity.frameCount)
            entity.frameIndex = 0;

        if (result == 1)
            pending = node;

        // Taken only now: the behaviour may have erased the element after it.
        node = node->next;
        if (node == entityList.end())
            break;
    }
    if (pending != nullptr)
        entityList.erase(pending);
}
