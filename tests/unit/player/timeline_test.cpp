/*
 * Tests the player's timeline on the four-frame fixture movie. Tick turns elapsed milliseconds
 * into frame steps at the movie's rate, up to a cap. Playing in order and jumping with GotoFrame
 * must give the same display list. The tests also cover looping, Stop and Play, a sprite's own
 * frames advancing inside a stopped root, and frame actions reaching a ScriptHost. Look reads
 * depths 1 and 2 of the root's display list into a Seen, which the tests compare against the
 * frames they expect; each test builds its own Player.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using fixtures::Bytes;

// Frame rate 10: one frame per 100 ms.
TEST(Timeline, TickAccumulatesTimeAndCapsFramesPerTick) {
    Bytes data = fixtures::TimelineMovie();
    struct Step {
        std::uint32_t ms;
        std::uint32_t frames;  // stepped by this tick
    };
    // Time carries over between ticks: 40, then 80, then 120 steps one frame and keeps 20; 80
    // steps none; 100 steps one and keeps 0; 199 steps one and keeps 99, which the final 1 ms
    // completes.
    const Step steps[] = {{40, 0}, {40, 0}, {40, 1}, {60, 0}, {20, 1}, {0, 0}, {199, 1}, {1, 1}};
    player::Player p;
    ASSERT_TRUE(p.LoadBytes(data));
    EXPECT_EQ(p.FrameIntervalMs(), 100u);
    std::uint32_t total = 0;
    for (const Step& s : steps) {
        std::uint32_t n = p.Tick(s.ms);
        EXPECT_EQ(n, s.frames) << "after " << total << " frames";
        total += n;
    }
    // a long stall steps at most the cap, and the rest of the time is dropped
    p.SetMaxFramesPerTick(3);
    EXPECT_EQ(p.Tick(100000), 3u);
    // Had the rest of the stall carried over, these 50 ms would step frames too.
    EXPECT_EQ(p.Tick(50), 0u);
}

struct Seen {
    bool hasDepth1;
    std::uint16_t character;
    float x;
    bool hasSprite;
};

// Without depth 1, character and x stay 0 from the value-initialised Seen; the sprite counts only
// if depth 2 holds a clip.
Seen Look(const player::Player& p) {
    const auto& list = p.Root()->DisplayList();
    Seen s{};
    auto it = list.find(1);
    s.hasDepth1 = it != list.end();
    if (s.hasDepth1) {
        s.character = it->second.characterId;
        s.x = it->second.matrix.tx;
    }
    s.hasSprite = list.count(2) && list.at(2).clip;
    return s;
}

TEST(Timeline, PlaceMoveReplaceRemoveAndGotoInAnyOrder) {
    player::Player p;
    p.SetScriptHost(nullptr);  // the timeline alone: frame 1's stop action stays unrun
    ASSERT_TRUE(p.LoadBytes(fixtures::TimelineMovie()));
    // Per frame: character 1 at x 0; the same moved to 200 twips; character 2 in its place, with
    // the sprite at depth 2; depth 1 removed.
    const Seen expected[] = {{true, 1, 0, false}, {true, 1, 200, false}, {true, 2, 200, true}, {false, 0, 0, true}};
    // played in order
    for (std::uint32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(p.CurrentFrame(), f);
        Seen s = Look(p);
        EXPECT_EQ(s.hasDepth1, expected[f].hasDepth1);
        EXPECT_EQ(s.character, expected[f].character);
        EXPECT_EQ(s.x, expected[f].x);
        EXPECT_EQ(s.hasSprite, expected[f].hasSprite);
        p.Tick(100);
    }
    // jumps back and forth give the same lists
    for (std::uint32_t f : {2u, 0u, 3u, 1u, 1u, 2u, 0u, 9u}) {
        SCOPED_TRACE(f);
        p.GotoFrame(f);
        // Gotos past the last frame land on frame 3, so 9 is checked like 3.
        std::uint32_t want = std::min(f, 3u);
        EXPECT_EQ(p.CurrentFrame(), want);
        Seen s = Look(p);
        EXPECT_EQ(s.hasDepth1, expected[want].hasDepth1);
        EXPECT_EQ(s.character, expected[want].character);
        EXPECT_EQ(s.x, expected[want].x);
        EXPECT_EQ(s.hasSprite, expected[want].hasSprite);
    }
    EXPECT_TRUE(p.Root()->GotoLabel("start"));
    EXPECT_EQ(p.CurrentFrame(), 0u);
    EXPECT_FALSE(p.Root()->GotoLabel("nowhere"));
}

TEST(Timeline, LoopStopAndPlay) {
    player::Player p;
    p.SetScriptHost(nullptr);  // the timeline alone: frame 1's stop action stays unrun
    ASSERT_TRUE(p.LoadBytes(fixtures::TimelineMovie()));
    EXPECT_TRUE(p.IsPlaying());
    for (int i = 0; i < 4; ++i) p.Tick(100);
    // Four steps from frame 0 pass frames 1, 2 and 3 and wrap to 0.
    EXPECT_EQ(p.CurrentFrame(), 0u);  // looped
    EXPECT_TRUE(p.IsPlaying());

    p.SetLoop(false);
    for (int i = 0; i < 6; ++i) p.Tick(100);
    // Frames 1, 2 and 3, then the last three ticks stay on 3 with playing off.
    EXPECT_EQ(p.CurrentFrame(), 3u);
    EXPECT_FALSE(p.IsPlaying());
    p.Play();  // at the end without loop: starts over
    p.Tick(100);
    EXPECT_EQ(p.CurrentFrame(), 0u);
    EXPECT_TRUE(p.IsPlaying());

    p.Stop();
    p.Tick(500);
    EXPECT_EQ(p.CurrentFrame(), 0u);
    EXPECT_FALSE(p.IsPlaying());
}

TEST(Timeline, SpritesLoopInsideAStoppedRootAndSurviveTheRootsLoop) {
    player::Player p;
    ASSERT_TRUE(p.LoadBytes(fixtures::TimelineMovie()));
    p.GotoFrame(2);
    p.Stop();
    // The pointer points at the clip held by the display list's entry at depth 2.
    const player::Clip* sprite = p.Root()->DisplayList().at(2).clip.get();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->Name(), "spr");
    EXPECT_EQ(sprite->FrameCount(), 3u);
    std::vector<std::uint32_t> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(sprite->CurrentFrame());
        p.Tick(100);
    }
    // placed during the goto: it shows frame 0 once more, then loops 0 1 2 0 ...
    EXPECT_EQ(frames, (std::vector<std::uint32_t>{0, 0, 1, 2, 0}));
    // The root is stopped, so it stays on frame 2 while the sprite steps.
    EXPECT_EQ(p.CurrentFrame(), 2u);
    // the sprite's own child moves with its frames (x 0, 100, 200 twips)
    EXPECT_EQ(sprite->CurrentFrame(), 1u);
    EXPECT_EQ(sprite->DisplayList().at(1).matrix.tx, 100);
    p.Tick(100);
    EXPECT_EQ(sprite->DisplayList().at(1).matrix.tx, 200);

    // going back to frame 2 from frame 3 keeps the same sprite instance running
    p.GotoFrame(3);
    // Frame 3 keeps depth 2, so the same sprite carries on; the goto back must neither replace it
    // nor rewind it.
    const player::Clip* same = p.Root()->DisplayList().at(2).clip.get();
    std::uint32_t at = same->CurrentFrame();
    p.GotoFrame(2);
    EXPECT_EQ(p.Root()->DisplayList().at(2).clip.get(), same);
    EXPECT_EQ(same->CurrentFrame(), at);
}

struct RecordingHost : player::ScriptHost {
    std::vector<std::pair<std::uint32_t, swf::Bytes>> frames;
    player::Player* player = nullptr;
    bool RunFrameActions(player::Clip& clip, std::uint32_t frame, const std::vector<swf::Bytes>& actions) override {
        for (const auto& a : actions) frames.emplace_back(frame, a);
        // Only the root clip, which has no parent, is stopped and made to send quit, which goes to
        // the handler set with SetFsCommandHandler.
        if (clip.Parent() == nullptr && player) {
            clip.Stop();  // what a stop action would do
            player->FsCommand("quit", "");
        }
        return false;
    }
    void RunInitActions(std::uint16_t, const swf::Bytes&) override {}
    void ClipPlaced(player::Clip&, const std::vector<swf::ClipAction>&) override {}
};

TEST(Timeline, FrameActionsReachTheScriptHostAndFsCommandTheHandler) {
    player::Player p;
    RecordingHost host;
    host.player = &p;
    std::vector<std::string> commands;
    p.SetFsCommandHandler([&](const std::string& c, const std::string&) { commands.push_back(c); });
    p.SetScriptHost(&host);
    ASSERT_TRUE(p.LoadBytes(fixtures::TimelineMovie()));
    for (int i = 0; i < 5; ++i) p.Tick(100);
    // Five ticks, yet one action list: frame 1's, whose bytes are a Stop action and the end byte,
    // since the root stops there.
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_EQ(host.frames[0].first, 1u);
    EXPECT_EQ(host.frames[0].second, (swf::Bytes{0x07, 0x00}));
    EXPECT_EQ(p.CurrentFrame(), 1u);  // the host stopped it there
    EXPECT_EQ(commands, (std::vector<std::string>{"quit"}));
}

TEST(Timeline, MissingFileLeavesAnEmptyPlayerShowingItsBackground) {
    player::Player p;
    ASSERT_TRUE(p.LoadBytes(fixtures::TimelineMovie()));
    EXPECT_FALSE(p.LoadFile(std::filesystem::path("no-such-dir") / "missing.swf"));
    EXPECT_FALSE(p.HasMovie());
    EXPECT_FALSE(p.IsPlaying());
    // With no movie loaded, time steps no frames, and every pixel of the render has the colour
    // given to Count.
    EXPECT_EQ(p.Tick(1000), 0u);
    raster::Frame f = p.Render(10, 10);
    EXPECT_EQ(fixtures::Count(f, 255, 255, 255, 0), 100);
}

}  // namespace
