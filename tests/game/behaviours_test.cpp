// Ships, aliens, parachutes and projectiles: leaving, dropping, landing and
// hitting.
#include "game_fixture.h"

namespace {

using namespace gametest;

class Behaviours : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        // Set after the fixture's own set-up. Starting well above zero lets a test see the score
        // go down as well as up: 1500 becomes 2000 for an alien hit and 1000 for a projectile hit.
        score = 1500;
    }
};

// An entity exactly on a limit stays and one just beyond it leaves, so the comparisons must not
// include equality. For ships only the left and right limits are tried; projectiles have all four.
TEST_F(Behaviours, LeaveTestIsStrictOnEverySide) {
    const struct {
        const char* what;
        Behaviour behaviour;
        float x;
        float y;
        std::int32_t result;
    } cases[] = {
        {"ship at 640", shipBehaviour, 640.0f, 0.0f, 0},
        {"ship at 642", shipBehaviour, 642.0f, 0.0f, 1},
        {"ship at -width", shipBehaviour, -static_cast<float>(SHIP_W), 0.0f, 0},
        {"ship just left of -width", shipBehaviour, -static_cast<float>(SHIP_W) - 0.5f, 0.0f, 1},
        {"shot at -width", projectileBehaviour, -static_cast<float>(SP_W), 100.0f, 0},
        {"shot just left of -width", projectileBehaviour, -static_cast<float>(SP_W) - 0.25f, 100.0f, 1},
        {"shot at 640", projectileBehaviour, 640.0f, 100.0f, 0},
        {"shot just right of 640", projectileBehaviour, 640.5f, 100.0f, 1},
        {"shot at -height", projectileBehaviour, 100.0f, -static_cast<float>(SP_H), 0},
        {"shot just above -height", projectileBehaviour, 100.0f, -static_cast<float>(SP_H) - 0.25f, 1},
        {"shot at 480", projectileBehaviour, 100.0f, 480.0f, 0},
        {"shot just below 480", projectileBehaviour, 100.0f, 480.5f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With the list emptied first, a projectile has nothing to hit, so a result of 1 can only
        // mean that it left.
        entityList.clear();
        Entity& e = spawn(c.behaviour == shipBehaviour ? shipTemplates[0] : projectileTemplates[0], c.x, c.y);
        EXPECT_EQ(c.behaviour(e), c.result);
    }
}

TEST_F(Behaviours, ShipsDropOnlyInsideTheWindowAndDrawNothingOutsideIt) {
    const unsigned seed = seedForDrop();
    srand(seed);
    // What the generator gives first after this seed, kept to find out later whether the ship has
    // drawn from it.
    const int firstDraw = rand();
    const struct {
        float x;
        bool drops;
    } cases[] = {{-2.0f, false}, {0.0f, true}, {588.0f, true}, {590.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        entityList.clear();
        Entity& ship = spawn(shipTemplates[1], c.x, 0.0f, 2.0f);
        // Seeded again for each case, so the ship meets the same draw that leads to a drop and
        // only its position decides the outcome.
        srand(seed);

        EXPECT_EQ(shipBehaviour(ship), 0);

        // Three are the ship, the alien and the parachute; a ship that drops nothing stays alone.
        EXPECT_EQ(entityList.size(), c.drops ? 3u : 1u);
        if (!c.drops) {
            // If the ship had drawn even once, this call would give the second number of the
            // sequence.
            EXPECT_EQ(rand(), firstDraw) << "a ship outside the window draws no random number";
        }
    }
}

TEST_F(Behaviours, DropGivesAnAlienAndItsParachuteBothMovedBeforeFirstDrawn) {
    const unsigned seed = seedForDrop();
    // Plays the pass's random draws ahead of time: the first decides on the drop, the second picks
    // one of 11 pictures and the third a speed from 1 to 3. The order of these calls must match
    // the order in the game.
    srand(seed);
    rand();
    const int kind = rand() % 11;
    const float speed = static_cast<float>(rand() % 3 + 1);
    // Rewinds the generator so that the pass below draws the numbers just predicted.
    srand(seed);
    // At -2 the ship is still outside, and its speed of 2 brings it to 0 within the pass. The drop
    // therefore also shows that an entity is moved before its behaviour runs.
    spawn(shipTemplates[2], -2.0f, 0.0f, 2.0f);

    updateAndDrawEntities();

    ASSERT_EQ(kinds(), (std::vector<std::string>{"ship", "alien", "parachute"}));
    // The two new entities are appended behind the ship, the alien first. A parachute hit relies
    // on this order to find its alien.
    const Entity& alien = entityList.first()->next->entity;
    const Entity& chute = entityList.last()->entity;
    EXPECT_EQ(alien.frames[0], &alienPictures[kind]);
    EXPECT_EQ(alien.vx, 0.0f);
    EXPECT_EQ(alien.vy, speed);
    EXPECT_EQ(chute.vy, speed);
    EXPECT_EQ(alien.x, 0.0f);
    // The alien starts at 0 and the parachute at -35. Both already carry one step of speed because
    // the same pass goes on to reach entities added at the end of the list.
    EXPECT_EQ(alien.y, speed);
    EXPECT_EQ(chute.y, -35.0f + speed);

    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].source, "ship2");
    EXPECT_EQ(draws[0].rect.left, 0);
    EXPECT_EQ(draws[1].source, "alien" + std::to_string(kind));
    EXPECT_EQ(draws[1].rect.top, static_cast<int>(speed));
    EXPECT_EQ(draws[2].source, "parachute");
    EXPECT_EQ(draws[2].rect.top, -35 + static_cast<int>(speed));
}

TEST_F(Behaviours, AliensLandOnTheGroundLineAndStayWhileTheirParachutesVanish) {
    const struct {
        float speed;
        // An alien stops at the first step that reaches 430 and is not pulled back to the line.
        // Speeds 1 and 2 meet 430 exactly; speed 3 goes from 429 to 432.
        float landedAt;
    } cases[] = {{1.0f, 430.0f}, {2.0f, 430.0f}, {3.0f, 432.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        entityList.clear();
        Entity& alien = spawn(alienTemplates[3], 0.0f, 0.0f, 0.0f, c.speed);
        spawn(parachuteTemplate, 0.0f, -35.0f, 0.0f, c.speed);

        // The slowest alien needs 430 passes, so 500 leaves room and still ends the loop if one
        // never lands.
        for (int pass = 0; pass < 500 && alien.vy != 0.0f; ++pass)
            updateAndDrawEntities();
        EXPECT_EQ(alien.y, c.landedAt);
        EXPECT_EQ(alien.vy, 0.0f);

        // The parachute started 35 higher and needs at most 35 more passes: at speed 1 it reaches
        // the line after 465, the alien after 430. The remaining passes show that the landed alien
        // stays put.
        for (int pass = 0; pass < 100; ++pass)
            updateAndDrawEntities();
        EXPECT_EQ(kinds(), (std::vector<std::string>{"alien"}));
        EXPECT_EQ(alien.y, c.landedAt);
    }
    EXPECT_EQ(score, 1500);
}

// Speed tells the two kinds of alien apart on the line: at 2 it stops and stays, at 6 it is
// removed with its speed unchanged. A parachute is removed as soon as it is on the line.
TEST_F(Behaviours, GroundLineIsReachedAt430) {
    const struct {
        const char* what;
        Behaviour behaviour;
        float y;
        float vy;
        std::int32_t result;
        float vyAfter;
    } cases[] = {
        {"parachute on the line", parachuteBehaviour, 430.0f, 2.0f, 1, 2.0f},
        {"parachute above it", parachuteBehaviour, 429.5f, 2.0f, 0, 2.0f},
        {"descending alien on the line", alienBehaviour, 430.0f, 2.0f, 0, 0.0f},
        {"descending alien above it", alienBehaviour, 429.5f, 3.0f, 0, 3.0f},
        {"falling alien on the line", alienBehaviour, 430.0f, 6.0f, 1, 6.0f},
        {"falling alien above it", alienBehaviour, 429.5f, 6.0f, 0, 6.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, so the shared templates keep their values, and it never enters the list because
        // these behaviours are called directly.
        Entity e = c.behaviour == alienBehaviour ? alienTemplates[0] : parachuteTemplate;
        e.y = c.y;
        e.vy = c.vy;
        EXPECT_EQ(c.behaviour(e), c.result);
        EXPECT_EQ(e.vy, c.vyAfter);
    }
}

TEST_F(Behaviours, FallingAlienIsRemovedOnTheGroundWithoutScore) {
    // Two steps of 6 lead from 418 to 424, still above the line, and then to 430, exactly on it.
    Entity& alien = spawn(alienTemplates[0], 0.0f, 418.0f, 0.0f, 6.0f);
    updateAndDrawEntities();
    EXPECT_EQ(alien.y, 424.0f);
    EXPECT_EQ(entityList.size(), 1u);

    updateAndDrawEntities();
    EXPECT_TRUE(entityList.empty());
    // Drawing comes before the behaviour in a pass, so the alien is still drawn at 430 before its
    // behaviour has it removed.
    EXPECT_EQ(drawsOf("alien").size(), 2u) << "drawn on the ground once before it goes";
    EXPECT_EQ(score, 1500);
    EXPECT_TRUE(played.empty());
}

// The shot stays at 100, 100 while the target moves around it. Edges that merely touch are no hit,
// and neither is an equal x or y, even where the two pictures cover each other.
TEST_F(Behaviours, ProjectileHitsOnlyRealOverlapsAndPassesOverExactMatches) {
    const struct {
        const char* what;
        float x;
        float y;
        std::int32_t width;
        bool hit;
    } cases[] = {
        {"overlapping", 90.5f, 90.5f, ALIEN_W, true},
        {"same x exactly", 100.0f, 90.5f, ALIEN_W, false},
        {"same y exactly", 90.5f, 100.0f, ALIEN_W, false},
        {"touching on the left", 60.0f, 90.5f, ALIEN_W, false},
        {"touching on the right", 100.0f + SP_W, 90.5f, ALIEN_W, false},
        // 1.0000001 + 99 rounds to 100 as a float, but not in double.
        {"past it by less than a float step", 1.0000001f, 90.5f, 99, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        entityList.clear();
        score = 1500;
        Entity& target = spawn(alienTemplates[0], c.x, c.y);
        // Overrides the template's width so the last case can put the right edge a hair past 100;
        // the hit test has to read the width from the entity.
        target.width = c.width;
        Entity& shot = spawn(projectileTemplates[0], 100.0f, 100.0f);

        EXPECT_EQ(projectileBehaviour(shot), c.hit ? 1 : 0);
        // The behaviour erases the target itself but leaves the shot in the list; the result of 1
        // tells the caller to remove it.
        EXPECT_EQ(entityList.size(), c.hit ? 1u : 2u);
        EXPECT_EQ(score, c.hit ? 2000 : 1500);
    }
}

// The shot is placed where both could be hit. The search takes the first match in list order and
// stops there, so the parachute survives and the score rises once, by 500.
TEST_F(Behaviours, AlienComesBeforeItsParachuteSoTheAlienIsHit) {
    spawn(alienTemplates[0], 100.0f, 100.0f, 0.0f, 2.0f);
    spawn(parachuteTemplate, 100.0f, 70.0f, 0.0f, 2.0f);
    Entity& shot = spawn(projectileTemplates[0], 110.5f, 95.5f);

    EXPECT_EQ(projectileBehaviour(shot), 1);

    EXPECT_EQ(kinds(), (std::vector<std::string>{"parachute", "projectile"}));
    EXPECT_EQ(score, 2000);
}

// The first projectile is moved and drawn, then its behaviour erases the second before the pass
// gets to it. The hit costs 500, and the first goes too, which leaves the list empty.
TEST_F(Behaviours, EarlierOfTwoOverlappingProjectilesErasesTheLaterAtOnce) {
    spawn(projectileTemplates[0], 200.5f, 200.5f);
    spawn(projectileTemplates[1], 205.5f, 205.5f);

    updateAndDrawEntities();

    EXPECT_EQ(score, 1000);
    ASSERT_EQ(draws.size(), 1u) << "the later one is not drawn";
    EXPECT_EQ(draws[0].source, "sp0");
    EXPECT_TRUE(entityList.empty());
    EXPECT_EQ(played, (std::vector<std::string>{"impact0"}));
}

// An alien made to fall gets speed 6. One that has landed, with speed 0, must stay as it is, and
// so must an entity before the parachute that is no alien, even if it has a positive speed.
TEST_F(Behaviours, ParachuteHitMakesOnlyADescendingAlienBeforeItFall) {
    const struct {
        const char* what;
        Behaviour before;
        float vyBefore;
        float vyAfter;
    } cases[] = {
        {"descending alien", alienBehaviour, 2.0f, 6.0f},
        {"landed alien", alienBehaviour, 0.0f, 0.0f},
        {"a rising projectile after the alien has gone", projectileBehaviour, 3.0f, 3.0f},
        {"parachute first in the list", nullptr, 0.0f, 0.0f},
    };
    // The sentinel is no entity, whatever its bytes say: dressed as a
    // descending alien, it shows whether the parachute first in the list
    // still looks for an alien before it.
    Entity& sentinel = entityList.end()->entity;
    // A full copy taken before the loop changes the sentinel, to be put back at the end.
    const Entity blank = sentinel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        entityList.clear();
        score = 1500;
        // Dressed anew in each case, so a change made in one case cannot hide in the next.
        sentinel.behaviour = alienBehaviour;
        sentinel.vy = 2.0f;
        Entity* before = nullptr;
        if (c.before == alienBehaviour)
            before = &spawn(alienTemplates[5], 300.0f, 240.0f, 0.0f, c.vyBefore);
        else if (c.before == projectileBehaviour)
            before = &spawn(projectileTemplates[2], 10.0f, 400.0f, 0.0f, c.vyBefore);
        spawn(parachuteTemplate, 300.0f, 205.0f, 0.0f, 2.0f);
        // Right after the parachute and the last before the shot: neither the
        // next element nor the list's end is the one before the parachute.
        Entity& other = spawn(alienTemplates[1], 420.0f, 100.0f, 0.0f, 2.0f);
        Entity& shot = spawn(projectileTemplates[0], 310.5f, 210.5f);

        EXPECT_EQ(projectileBehaviour(shot), 1);

        EXPECT_EQ(score, 2000);
        // An alien hit would score the same 500, so the count and the speeds below have to show
        // what was hit.
        EXPECT_EQ(entityList.size(), before != nullptr ? 3u : 2u) << "only the parachute is gone";
        if (before != nullptr) {
            EXPECT_EQ(before->vy, c.vyAfter);
        }
        EXPECT_EQ(other.vy, 2.0f) << "an alien the shot missed keeps its speed";
        // A speed of 6 here would mean that the sentinel had been taken for the parachute's alien.
        EXPECT_EQ(sentinel.vy, 2.0f);
    }
    sentinel = blank;
}

// The ship lies where the shot would overlap it, but at 640.5 the shot is past the right limit.
// That test comes first, so the ship stays and neither score nor sound changes.
TEST_F(Behaviours, ProjectileOffTheScreenGoesWithoutTestingForHits) {
    spawn(shipTemplates[0], 630.0f, 100.0f, 2.0f);
    Entity& shot = spawn(projectileTemplates[0], 640.5f, 105.5f);

    EXPECT_EQ(projectileBehaviour(shot), 1);

    EXPECT_EQ(entityList.size(), 2u);
    EXPECT_EQ(score, 1500);
    EXPECT_TRUE(played.empty());
}

TEST_F(Behaviours, HitPlaysTheImpactOfTheWeaponSelectedNowThenTheLoadingSounds) {
    // Just below a change of level: the ship's 1000 points bring 3000 to 4000, which raises both
    // level and weapon to 2.
    setScore(3000, 1, 1);
    spawn(shipTemplates[0], 100.0f, 100.0f, 2.0f);
    // A shot from template 0 while weapon 1 is selected, so the sound shows which of the two
    // decides.
    Entity& shot = spawn(projectileTemplates[0], 150.5f, 110.5f);

    EXPECT_EQ(projectileBehaviour(shot), 1);

    EXPECT_EQ(score, 4000);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(currentWeapon, 2);
    // impact1 follows the selected weapon and not the shot, and it is played before the hit's
    // points change the weapon. load2 comes after that change.
    EXPECT_EQ(played, (std::vector<std::string>{"impact1", "load2"}));
}

} // namespace
