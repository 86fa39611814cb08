// The entity pass: move, behave, draw, animate, and deferred removal.
#include "game_fixture.h"

namespace {

using namespace gametest;

// What the test behaviours saw, and what they are told to do.
std::vector<std::size_t> listSizesSeen;
// Filled by the test before the pass; the list stores its own copy.
Entity appendedDuringPass;
// Lets a single call append, so later calls of the behaviour add nothing.
bool appendOnce = false;

// Returning 1 asks the pass to remove the element. The size is noted before that happens, so it
// still includes the caller.
std::int32_t leave(Entity&) {
    listSizesSeen.push_back(entityList.size());
    return 1;
}

// Removes its neighbour while the pass stands on this element, which only works if the pass reads
// the next link after the behaviour has returned. nodeOf gets from the entity back to the list
// node that holds it.
std::int32_t eraseNext(Entity& self) {
    EntityList::Node* next = EntityList::nodeOf(self)->next;
    if (next != entityList.end())
        entityList.erase(next);
    return 0;
}

// Returns 0 so that the caller stays in the list along with the element it added.
std::int32_t appendOne(Entity&) {
    if (appendOnce) {
        appendOnce = false;
        entityList.append(appendedDuringPass);
    }
    return 0;
}

class EntityPass : public GameFixture {
  protected:
    // The recorded values live at namespace scope and outlast a test, so they are cleared here,
    // after the base class has set up the world.
    void SetUp() override {
        GameFixture::SetUp();
        listSizesSeen.clear();
        appendOnce = false;
    }

    // An entity with a test behaviour, drawn as the alien picture.
    static Entity& add(Behaviour behaviour, float x, float y, float vx = 0.0f, float vy = 0.0f) {
        // The template itself is untouched, since spawn works on a copy. The reference stays valid
        // while other elements come and go, until this one is erased.
        Entity& e = spawn(alienTemplates[0], x, y, vx, vy);
        e.behaviour = behaviour;
        return e;
    }
};

TEST_F(EntityPass, RemovedElementsAreDrawnAtTheirNewPositionThenLeaveBeforeTheNextMoves) {
    add(leave, 10.0f, 20.0f, 1.0f, 2.0f);
    add(leave, 100.0f, 20.0f, 3.0f, 0.0f);

    updateAndDrawEntities();

    // The first is gone by the time the second behaves.
    EXPECT_EQ(listSizesSeen, (std::vector<std::size_t>{2, 1}));
    ASSERT_EQ(draws.size(), 2u);
    // 10 + 1 and 20 + 2: the move comes before the drawing, and the request to leave does not
    // suppress the last draw.
    EXPECT_EQ(draws[0].rect.left, 11);
    EXPECT_EQ(draws[0].rect.top, 22);
    EXPECT_EQ(draws[1].rect.left, 103);
    EXPECT_EQ(draws[0].flags, DDBLT_KEYSRC);
    EXPECT_TRUE(entityList.empty()) << "left in the list: " << entityList.size();
}

TEST_F(EntityPass, ElementErasedByTheOneBeforeItIsNeitherMovedNorDrawn) {
    add(eraseNext, 0.0f, 0.0f);
    Entity& doomed = add(nullptr, 50.0f, 0.0f, 5.0f, 0.0f);
    // A picture of its own, so that a draw of this element could be told from those of its
    // neighbours.
    doomed.frames[0] = &shipPictures[0];
    Entity& after = add(nullptr, 200.0f, 0.0f, 5.0f, 0.0f);

    updateAndDrawEntities();

    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].source, "alien0");
    EXPECT_EQ(draws[1].rect.left, 205) << "the pass goes on with the element after the erased one";
    EXPECT_EQ(drawsOf("ship").size(), 0u);
    EXPECT_EQ(entityList.size(), 2u);
    EXPECT_EQ(&entityList.last()->entity, &after);
}

TEST_F(EntityPass, ElementAppendedDuringThePassIsMovedAndDrawnInTheSameFrame) {
    appendedDuringPass = parachuteTemplate;
    appendedDuringPass.behaviour = nullptr;
    // Starts at -35 and moves by 2, so a top of -33 below proves exactly one move in the frame of
    // its arrival.
    appendedDuringPass.y = -35.0f;
    appendedDuringPass.vy = 2.0f;
    appendOnce = true;
    add(appendOne, 0.0f, 0.0f);

    updateAndDrawEntities();

    const auto chute = drawsOf("parachute");
    ASSERT_EQ(chute.size(), 1u);
    EXPECT_EQ(chute[0].rect.top, -33);
    EXPECT_EQ(entityList.size(), 2u);
}

TEST_F(EntityPass, PositionsAreTruncatedTowardZeroForDrawing) {
    // The negative cases tell truncation from rounding down: -0.5 becomes 0 and not -1, and -147.9
    // becomes -147 and not -148.
    const struct {
        float position;
        int column;
    } cases[] = {{-0.5f, 0}, {-147.9f, -147}, {12.99f, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        draws.clear();
        entityList.clear();
        add(nullptr, c.position, c.position);

        updateAndDrawEntities();

        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].rect.left, c.column);
        EXPECT_EQ(draws[0].rect.top, c.column);
        // The right edge is the truncated left edge plus the picture width; it is not truncated
        // from a float sum of its own.
        EXPECT_EQ(draws[0].rect.right, c.column + ALIEN_W);
    }
}

TEST_F(EntityPass, SixteenFramesCycleAndEachIsDrawnAtItsOwnSize) {
    Entity& shot = spawn(projectileTemplates[0], 100.0f, 100.0f);
    // Without a behaviour nothing can remove the shot during the 17 passes.
    shot.behaviour = nullptr;

    for (int pass = 0; pass < 17; ++pass)
        updateAndDrawEntities();

    ASSERT_EQ(draws.size(), 17u);
    for (int pass = 0; pass < 17; ++pass) {
        SCOPED_TRACE(pass);
        // Each pass draws first and advances afterwards, so pass 0 shows frame 0 and pass 16 is
        // back at frame 0.
        const int frame = pass % 16;
        EXPECT_EQ(draws[pass].source, "sp" + std::to_string(frame));
        EXPECT_EQ(draws[pass].rect.right - draws[pass].rect.left, frame == 5 ? SP5_W : SP_W);
        EXPECT_EQ(draws[pass].rect.bottom - draws[pass].rect.top, frame == 5 ? SP5_H : SP_H);
    }
    // The bounds for collisions stay those of frame 0.
    EXPECT_EQ(shot.width, SP_W);
    EXPECT_EQ(shot.height, SP_H);
    // 17 advances over 16 frames leave index 1.
    EXPECT_EQ(shot.frameIndex, 1);
}

// The entity pass and the behaviours hold references and node pointers across an erase, so these
// guarantees are what they rest on. The elements carry x = 0, 1, 2, 3, and the one with x = 1 is
// erased.
TEST(EntityListGuarantees, ErasingKeepsOtherElementsAndTheirAddresses) {
    EntityList list;
    Entity e;
    for (int i = 0; i < 4; ++i) {
        e.x = static_cast<float>(i);
        list.append(e);
    }
    EntityList::Node* second = list.first()->next;
    EntityList::Node* third = second->next;
    Entity* thirdValue = &third->entity;

    list.erase(second);

    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.first()->next, third);
    EXPECT_EQ(third->prev, list.first());
    EXPECT_EQ(thirdValue->x, 2.0f);
    EXPECT_EQ(EntityList::nodeOf(*thirdValue), third);
    EXPECT_EQ(list.first()->prev, list.end()) << "the first element's predecessor is the sentinel";

    // Erasing the sentinel is a request the list ignores, so the size stays 3.
    list.erase(list.end());
    EXPECT_EQ(list.size(), 3u) << "the sentinel is never erased";
}

} // namespace
