// Entities and the one ordered list that is the whole world.
#pragma once

#include "game/rules.h"
#include "media/surface.h"

#include <cstdint>

struct Entity;

// Runs once per frame for its entity; 1 asks for removal after drawing.
// Its identity is the entity's kind.
using Behaviour = std::int32_t (*)(Entity& entity);

struct Entity {
    float x = 0;
    float y = 0;
    float vx = 0;
    float vy = 0;
    std::int32_t frameIndex = 0;
    std::int32_t frameCount = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const Surface* frames[ENTITY_MAX_FRAMES]{};
    Behaviour behaviour = nullptr;
};

// An ordered, doubly linked list of entity values with a sentinel that marks
// both ends. Elements are appended at the end only; erasing one leaves every
// other element, and every reference to it, where it is.
class EntityList {
  public:
    struct Node {
        Node* prev;
        Node* next;
        Entity entity;
    };

    EntityList();
    ~EntityList();
    EntityList(const EntityList&) = delete;
    EntityList& operator=(const EntityList&) = delete;

    void append(const Entity& entity);
    void erase(Node* node);
    // Drops every element (used by tests and at exit).
    void clear();

    bool empty() const { return sentinel_.next == &sentinel_; }
    Node* first() { return sentinel_.next; }
    Node* last() { return sentinel_.prev; }
    Node* end() { return &sentinel_; }
    // The element an entity value lives in.
    static Node* nodeOf(Entity& entity);
    std::size_t size() const;

  private:
    Node sentinel_;
};

extern EntityList entityList;

// The per-frame pass: move, behave, draw, animate, remove.
void updateAndDrawEntities();
