// The player running its movies' scripts: timeline control, display properties that
// change the picture, clip events, FSCommand and the player version, runaway scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assembler.h"
#include "base/text.h"
#include "player/avm1/vm.h"
#include "player/core/player.h"
#include "tools/swfgen/swfwriter.h"

namespace {

using swfgen::Bytes;

// Stage rectangles below are kSide * 20 twips, 20 to a pixel, so stage coordinates match picture
// pixels.
constexpr int kSide = 100;  // stage and picture: 100 x 100 pixels
// Movies run at 1000 / 100 = 10 frames a second, so each tick of kFrameMs steps one frame.
constexpr std::uint32_t kFrameMs = 100;

void Script(swfgen::MovieWriter& m, const std::string& source) {
    // An empty source adds no DoAction tag, so that frame has no script at all.
    if (!source.empty()) m.Tag(swf::tag::DoAction, avm1asm::Assemble(source));
}

void Label(swfgen::MovieWriter& m, const char* name) {
    swfgen::BitWriter w;
    w.str(name);
    m.Tag(swf::tag::FrameLabel, w.data());
}

// Sprite 2: a red square of 20 x 20 pixels centred on the sprite's origin.
void DefineBox(swfgen::MovieWriter& m) {
    // The rectangle runs from -200 to 200 twips, -10 to 10 pixels, so a box placed at (50, 50)
    // covers pixels 40 to 60 each way.
    swfgen::ShapeBuilder s(1);
    s.Rectangle(-200, -200, 200, 200, s.SolidFill({255, 0, 0, 255}));
    m.Shape(1, s);
    // The sprite has one frame, placing shape 1 with the identity matrix.
    swfgen::SpriteWriter sp;
    swfgen::Place p;
    p.character = 1;
    p.matrix = swf::Matrix{};
    sp.Place(p);
    sp.ShowFrame();
    m.Tag(swf::tag::DefineSprite, sp.Body(2));
}

// One clip-action record: the event bits it answers to and the script assembled for them.
struct ClipEvents {
    std::uint32_t events;
    std::string source;
};

// Places the box at depth 1 as "box", optionally with clip-action records (version 6: 32-bit flags).
void PlaceBox(swfgen::MovieWriter& m, float x, float y, const std::vector<ClipEvents>& events = {}) {
    swfgen::Place p;
    p.character = 2;
    p.name = "box";
    // Pixels to twips: (50, 50) becomes (1000, 1000).
    p.matrix = swfgen::Translate(x * 20, y * 20);
    Bytes body = swfgen::PlaceObject2Body(p);
    if (!events.empty()) {
        body[0] |= 0x80;  // has clip actions: they close the record
        swfgen::BitWriter w;
        // Appended after the place record: a zero 16-bit field, the OR of every record's events,
        // then per record its events, code size and code, and a zero 32-bit end.
        w.u16(0);
        std::uint32_t all = 0;
        for (const auto& e : events) all |= e.events;
        w.u32(all);
        for (const auto& e : events) {
            const Bytes code = avm1asm::Assemble(e.source);
            w.u32(e.events);
            w.u32(static_cast<std::uint32_t>(code.size()));
            w.bytes(code);
        }
        w.u32(0);
        const Bytes& tail = w.data();
        body.insert(body.end(), tail.begin(), tail.end());
    }
    m.Tag(swf::tag::PlaceObject2, body);
}

// A movie whose frame i holds what `frame(m, i)` adds; the box is defined first.
Bytes MovieOf(int frames, const std::function<void(swfgen::MovieWriter&, int)>& frame) {
    // Version 6, the 100 x 100 stage, and a frame rate of 10.
    swfgen::MovieWriter m(6, {0, kSide * 20, 0, kSide * 20}, 1000.0f / kFrameMs);
    m.Background({255, 255, 255, 255});
    DefineBox(m);
    for (int i = 0; i < frames; ++i) {
        // The callback adds frame i's tags before ShowFrame closes that frame.
        frame(m, i);
        m.ShowFrame();
    }
    return m.Finish(false);
}

// A player that keeps what the movie traces and commands.
struct Playing {
    player::Player p;
    std::vector<std::string> traces;
    std::vector<std::pair<std::string, std::string>> commands;
    explicit Playing(const Bytes& movie) {
        // The handlers are set before LoadBytes, so scripts that run while the movie loads, on its
        // first frame, are recorded too.
        p.SetTraceHandler([this](const std::string& line) { traces.push_back(line); });
        p.SetFsCommandHandler([this](const std::string& c, const std::string& a) { commands.emplace_back(c, a); });
        // EXPECT rather than ASSERT, since a constructor cannot return from the test.
        EXPECT_TRUE(p.LoadBytes(movie));
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) p.Tick(kFrameMs);
    }
    std::string Traced() const {
        std::string out;
        // Joins the traces with single spaces, so tests compare one string.
        for (const auto& t : traces) out += (out.empty() ? "" : " ") + t;
        return out;
    }
    // Renders a new frame for each query and calls the pixel red when its byte in bits 16 to 23 is
    // over 200 and the two below it are under 60; the white background fails.
    bool Red(int x, int y) {
        const raster::Frame f = p.Render(kSide, kSide);
        const std::uint32_t px = f.At(x, y);
        return ((px >> 16) & 255) > 200 && ((px >> 8) & 255) < 60 && (px & 255) < 60;
    }
};

// ---- Timeline control ---------------------------------------------------------------------

TEST(Scripting, TimelineControlFromFrameScripts) {
    struct Case {
        const char* name;
        const char* scripts[4];  // after each frame traces its number
        int ticks;
        const char* traced;
        std::uint32_t frame;  // 0-based, where it ends
        bool playing;
    };
    // Each frame's script first traces its 1-based number, so a trace shows the path taken:
    // gotoAndStop by number goes from frame 2 to frame 4, traces 4 and stops there, on index 3.
    const Case cases[] = {
        {"stop on frame 1 stops the root", {"stop", "", "", ""}, 5, "1", 0, false},
        {"plain play loops", {"", "", "", ""}, 5, "1 2 3 4 1 2", 1, true},
        {"gotoAndPlay a label (any case)", {"gotolabel \"THREE\"\nplay", "", "", ""}, 3, "1 3 4 1 3 4", 3, true},
        {"gotoAndStop by number", {"", "push 4\ngotoframe2 stop", "", "stop"}, 3, "1 2 4", 3, false},
        {"gotoAndPlay by label through a value", {"", "push \"three\"\ngotoframe2 play", "", "stop"}, 3, "1 2 3 4", 3,
         false},
        {"nextFrame and prevFrame stop", {"", "", "prevframe", ""}, 4, "1 2 3 2", 1, false},
        {"_currentframe and _totalframes", {"push \"_totalframes\"\ngetvariable\ntrace\nstop", "", "", ""}, 1, "1 4", 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frame index 2 carries the label "three", so the case with "THREE" passes only if labels
        // match in any case.
        Playing r(MovieOf(4, [&](swfgen::MovieWriter& m, int i) {
            if (i == 2) Label(m, "three");
            Script(m, "push \"_currentframe\"\ngetvariable\ntrace\n" + std::string(c.scripts[i]));
        }));
        r.Ticks(c.ticks);
        // Ticks after a stop change nothing, so a case can tick more often than it traces.
        EXPECT_EQ(r.Traced(), c.traced);
        EXPECT_EQ(r.p.CurrentFrame(), c.frame);
        EXPECT_EQ(r.p.IsPlaying(), c.playing);
    }
}

// ---- Display properties -------------------------------------------------------------------

TEST(Scripting, DisplayPropertiesChangeThePicture) {
    struct Case {
        const char* name;
        std::string script;  // frame 1, the box at the centre
        std::string traced;
        std::vector<std::pair<int, int>> red, white;
    };
    // Builds clip.prop = value: push the clip, then the name and the value, then setmember.
    const auto set = [](const char* clip, const char* prop, const char* value) {
        return std::string("push \"") + clip + "\"\ngetvariable\npush \"" + prop + "\" " + value + "\nsetmember\n";
    };
    const auto get = [](const char* clip, const char* prop) {
        return std::string("push \"") + clip + "\"\ngetvariable\npush \"" + prop + "\"\ngetmember\ntrace\n";
    };
    // Calls box.duplicateMovieClip("box2", 1): the arguments are pushed last first, then their
    // count, the object and the method name, and the result is popped.
    const auto duplicate = std::string("push 1 \"box2\" 2 \"box\"\ngetvariable\npush \"duplicateMovieClip\"\ncallmethod\npop\n");
    // Worked cases: _xscale 200 makes the box 40 wide, from 30 to 70, so (65, 50) turns red while
    // (50, 65) stays outside its height of 40 to 60. A 45-degree turn makes a diamond reaching
    // about 14.1 from the centre along the axes, so (62, 50) is inside and (58, 58) outside.
    const std::vector<Case> cases = {
        {"untouched", "", "", {{50, 50}}, {{65, 50}, {20, 50}}},
        {"_x", (set("box", "_x", "20") + get("box", "_x")), "20", {{20, 50}}, {{50, 50}}},
        {"_visible", (set("box", "_visible", "false") + get("box", "_visible")), "false", {}, {{50, 50}}},
        {"_alpha", (set("box", "_alpha", "0") + get("box", "_alpha")), "0", {}, {{50, 50}}},
        {"_xscale", (set("box", "_xscale", "200") + get("box", "_width")), "40", {{50, 50}, {65, 50}},
         {{50, 65}}},
        {"_width", (set("box", "_width", "40") + get("box", "_xscale")), "200", {{65, 50}}, {{50, 65}}},
        {"_rotation", (set("box", "_rotation", "45") + get("box", "_rotation")), "45", {{62, 50}, {50, 62}},
         {{58, 58}}},
        {"duplicate and move the copy", (duplicate + set("box2", "_x", "20") + get("box2", "_name")), "box2",
         {{50, 50}, {20, 50}}, {{80, 50}}},
        {"duplicate and remove the copy",
         (duplicate + set("box2", "_x", "20") +
          "push 0 \"box2\"\ngetvariable\npush \"removeMovieClip\"\ncallmethod\npop\npush \"box2\"\ngetvariable\ntrace\n"),
         "undefined", {{50, 50}}, {{20, 50}}},
        {"the timeline's own clip is not removed",
         "push 0 \"box\"\ngetvariable\npush \"removeMovieClip\"\ncallmethod\npop\n", "", {{50, 50}}, {}},
        // the root moves like any clip, and its children with it
        {"_root._x", (set("_root", "_x", "-30") + get("_root", "_x") + get("box", "_x")), "-30 50", {{20, 50}},
         {{50, 50}}},
        {"_root._y through setProperty",
         "push \"_root\" 1 25\nsetproperty\npush \"_root\" 1\ngetproperty\ntrace\n", "25", {{50, 75}},
         {{50, 50}}},
        {"_root._alpha", (set("_root", "_alpha", "0") + get("_root", "_alpha")), "0", {}, {{50, 50}}},
        {"_root._visible", (set("_root", "_visible", "0") + get("_root", "_visible")), "false", {}, {{50, 50}}},
        {"_root._xscale", (set("_root", "_xscale", "50") + get("_root", "_width")), "10", {{25, 50}}, {{50, 50}}},
        {"hit tests on the stage follow the root",
         (set("_root", "_x", "10") +
          "push 50 55 2 \"box\"\ngetvariable\npush \"hitTest\"\ncallmethod\ntrace\n"
          "push 50 45 2 \"box\"\ngetvariable\npush \"hitTest\"\ncallmethod\ntrace\n"),
         "true false", {{60, 50}}, {{45, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case places the box at the centre in frame 1 and runs its script there, during
        // LoadBytes.
        Playing r(MovieOf(1, [&](swfgen::MovieWriter& m, int) {
            PlaceBox(m, 50, 50);
            Script(m, c.script);
        }));
        // With _root._x at 10 the box spans 50 to 70 on the stage, so hitTest(55, 50) is true and
        // hitTest(45, 50) false; _root._xscale 50 halves both the box's place and its reported
        // _width.
        EXPECT_EQ(r.Traced(), c.traced);
        for (auto [x, y] : c.red) EXPECT_TRUE(r.Red(x, y)) << x << "," << y;
        for (auto [x, y] : c.white) EXPECT_FALSE(r.Red(x, y)) << x << "," << y;
    }
}

// onEnterFrame moves the box 10 pixels a frame; once a script has placed it, the
// timeline's own move of that depth (frame 2, to x 80) no longer reaches it.
TEST(Scripting, OnEnterFrameMovesWhatIsDrawnAndTimelineMovesStopApplying) {
    // Sets box._x to 10 and gives the box an onEnterFrame that adds 10 to this._x each time it
    // runs.
    const char* frame1 = R"(
        push "box"
        getvariable
        push "_x" 10
        setmember
        push "box"
        getvariable
        push "onEnterFrame"
        function - {
            push "this"
            getvariable
            push "_x" "this"
            getvariable
            push "_x"
            getmember
            push 10
            add2
            setmember
        }
        setmember
    )";
    Playing r(MovieOf(3, [&](swfgen::MovieWriter& m, int i) {
        if (i == 0) {
            PlaceBox(m, 0, 50);
            Script(m, frame1);
        } else if (i == 1) {
            // The timeline's move to x 80 in frame 2, which must not reach the box once the script
            // has set it.
            swfgen::Place mv;
            mv.move = true;
            mv.matrix = swfgen::Translate(80 * 20, 50 * 20);
            m.Place(mv);
        } else {
            Script(m, "stop");
        }
    }));
    // The frame 1 script ran while loading, so the box is at 10 before any tick.
    EXPECT_TRUE(r.Red(10, 50));
    r.Ticks(3);  // frames 2 and 3, then the root stays on 3: three enterFrames
    EXPECT_TRUE(r.Red(40, 50));
    EXPECT_FALSE(r.Red(10, 50));
    EXPECT_FALSE(r.Red(80, 50)) << "the timeline's move took over";
    EXPECT_FALSE(r.p.IsPlaying());
    // Two more enterFrames on the stopped root: 40 + 20 = 60.
    r.Ticks(2);
    EXPECT_TRUE(r.Red(60, 50));
    EXPECT_FALSE(r.Red(40, 50));
}

// ---- Clip events -----------------------------------------------------------------------------

TEST(Scripting, ClipEventsLoadEnterFrameAndUnloadInOrder) {
    using avm1::ClipEvent;
    // The load handler traces "load" and the clip's _target, then sets an onEnterFrame that traces
    // "handler".
    const std::vector<ClipEvents> events = {
        {avm1::ClipEventBit(ClipEvent::Load),
         "push \"load\"\ntrace\npush \"this\"\ngetvariable\npush \"_target\"\ngetmember\ntrace\n"
         "push \"this\"\ngetvariable\npush \"onEnterFrame\"\nfunction - {\npush \"handler\"\ntrace\n}\nsetmember\n"},
        {avm1::ClipEventBit(ClipEvent::EnterFrame), "push \"enter\"\ntrace\n"},
        {avm1::ClipEventBit(ClipEvent::Unload), "push \"unload\"\ntrace\n"},
    };
    // frame 1 places the box, frame 3 removes it, frame 4 stops
    Playing r(MovieOf(4, [&](swfgen::MovieWriter& m, int i) {
        // Frame 3 has its remove tag before its script tag.
        if (i == 0) PlaceBox(m, 50, 50, events);
        if (i == 2) m.Remove(1);
        if (i == 3) Script(m, "stop");
        if (i == 2) Script(m, "push \"frame3\"\ntrace\n");
    }));
    // The load event runs during LoadBytes.
    EXPECT_EQ(r.Traced(), "load /box");
    r.Ticks(5);
    // Frame 2 runs the enterFrame clip event, then the handler it set. Frame 3 traces first, then
    // the removed box unloads, so no enter trace repeats; frame 4 stops.
    EXPECT_EQ(r.Traced(), "load /box enter handler frame3 unload");
    EXPECT_FALSE(r.Red(50, 50));
}

// getTimer follows the time given to Tick; intervals fire once a step when due.
TEST(Scripting, IntervalsFireOnThePlayersClock) {
    Playing r(MovieOf(1, [&](swfgen::MovieWriter& m, int) {
        Script(m, R"(
            push 250
            function - {
                push 0 "getTimer"
                callfunction
                trace
            }
            push 2 "setInterval"
            callfunction
            pop
        )");
    }));
    r.Ticks(10);
    // setInterval(function, 250) is due at 250, 500, 750 and 1000 ms. With 100 ms steps each fires
    // at the first step at or past its time, giving 300, 500, 800 and 1000, and the due times keep
    // to multiples of 250 rather than counting from each firing.
    EXPECT_EQ(r.Traced(), "300 500 800 1000");
}

// ---- FSCommand and the player version ----------------------------------------------------------

TEST(Scripting, FsCommandsReachTheHandlerAndOtherUrlsDoNot) {
    Playing r(MovieOf(2, [&](swfgen::MovieWriter& m, int i) {
        // Frame 1 runs at load: only the URL with the FSCommand: prefix reaches the handler, and
        // the prefix is removed.
        if (i == 0) Script(m, "geturl \"FSCommand:fullscreen\" \"true\"\ngeturl \"http://example.invalid/\" \"_blank\"");
        // GetURL2 takes the URL and the target from the stack, the URL pushed first.
        if (i == 1) Script(m, "push \"FSCommand:quit\" \"\"\ngeturl2\nstop");
    }));
    ASSERT_EQ(r.commands.size(), 1u);
    r.Ticks(3);
    const std::vector<std::pair<std::string, std::string>> expected = {{"fullscreen", "true"}, {"quit", ""}};
    EXPECT_EQ(r.commands, expected);
}

// The updater's detection movie, laid out as it ships: 144 bytes, frame 2 reports
// /:$version through GetURL2 to "FSCommand:".
Bytes DetectionMovie() {
    // An uncompressed header: the signature, version 5, and the total length of 144 as a
    // little-endian 32-bit value.
    Bytes b = {'F', 'W', 'S', 5, 144, 0, 0, 0};
    swfgen::BitWriter rect;
    // The stage rectangle: a 5-bit field count of 15, then four 15-bit values, 65 bits padded to 9
    // bytes, so the header ends at byte 17.
    rect.ub(15, 5);
    for (std::uint32_t v : {0u, 11000u, 0u, 8000u}) rect.ub(v, 15);
    const Bytes& r = rect.data();
    b.insert(b.end(), r.begin(), r.end());
    const Bytes rest = {
        0x00, 0x0C,                        // 12 frames per second
        0x02, 0x00,                        // 2 frames
        0x43, 0x02, 0xFF, 0xFF, 0xFF,      // SetBackgroundColor: white
        0x1F, 0x06, 0x00, 0x00,            // Protect, 31 bytes: two zero bytes,
        '$', '1', '$', 'g', 'l', 'i', 'm', '$', 'T', 'e', 's', 't', 'D', 'i', 'g', 'e',  // a digest of 28
        's', 't', 'O', 'f', 'O', 'u', 'r', 'O', 'w', 'n', '0', '0',
        0x00,                              // and a NUL
        0x40, 0x00,                        // ShowFrame
        0x3F, 0x03, 0x49, 0x00, 0x00, 0x00,  // DoAction, long header, 73 bytes
        0x88, 0x29, 0x00, 0x04, 0x00,      // ConstantPool of 4
        'v', 'e', 'r', 'z', 'e', 'P', 'r', 'e', 'h', 'r', 'a', 'v', 'a', 'c', 'e', 0x00,
        '/', ':', '$', 'v', 'e', 'r', 's', 'i', 'o', 'n', 0x00,
        'F', 'S', 'C', 'o', 'm', 'm', 'a', 'n', 'd', ':', 0x00,
        0x00,
        0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x01,  // Push c0 c1
        0x1C,                                      // GetVariable
        0x3C,                                      // DefineLocal
        0x96, 0x04, 0x00, 0x08, 0x02, 0x08, 0x00,  // Push c2 c0
        0x1C,                                      // GetVariable
        0x21,                                      // StringAdd
        0x96, 0x02, 0x00, 0x08, 0x03,              // Push c3
        0x9A, 0x01, 0x00, 0x00,                    // GetURL2, flags 0
        0x07,                                      // Stop
        0x00,                                      // end of actions
        0x40, 0x00,                        // ShowFrame
        0x00, 0x00,                        // End
    };
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// What the updater keeps of the report: drop 4 characters, cut before the first one
// that is not numeric on its own.
std::string UpdaterMajor(std::string s) {
    // Strings of four characters or fewer give an empty result; for "abcd12,3" the first four go,
    // and "12" is kept, cut at the comma.
    s = s.size() > 4 ? s.substr(4) : std::string();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!base::IsNumeric(std::string_view(s).substr(i, 1))) return s.substr(0, i);
    return s;
}

TEST(Scripting, DetectionMovieReportsOurVersionOnce) {
    const Bytes movie = DetectionMovie();
    ASSERT_EQ(movie.size(), 144u);
    // The header, the rate and the frame count reach byte 21, the background tag 26, and the
    // Protect tag's 2-byte header and 31 bytes 59; the DoAction from 61, with its 6-byte header
    // and 73 bytes, ends at 140.
    EXPECT_EQ(movie[59], 0x40);   // ShowFrame where the table puts it
    EXPECT_EQ(movie[140], 0x40);
    Playing r(movie);
    EXPECT_TRUE(r.commands.empty()) << "frame 1 has no script";
    r.Ticks(6);  // well past frame 2 at 12 frames per second
    ASSERT_EQ(r.commands.size(), 1u);
    // The script reads /:$version into a local named by constant 0, puts "FSCommand:" before it
    // and sends it with an empty target, so the command name is the version itself.
    EXPECT_EQ(r.commands[0].first, std::string(avm1::kPlayerVersion));
    EXPECT_EQ(r.commands[0].second, "");
    // Frame 2's Stop leaves the root on index 1.
    EXPECT_EQ(r.p.CurrentFrame(), 1u);
    EXPECT_FALSE(r.p.IsPlaying());

    // our major: the number between the platform code and the first comma
    const std::string version(avm1::kPlayerVersion);
    const std::string major = version.substr(4, version.find(',') - 4);
    EXPECT_EQ(UpdaterMajor(r.commands[0].first), major);
    EXPECT_GE(std::stoi(major), 4);
    EXPECT_LE(std::stoi(major), 10);

    // a reload sends the report again
    ASSERT_TRUE(r.p.LoadBytes(movie));
    r.Ticks(2);
    EXPECT_EQ(r.commands.size(), 2u);
}

// ---- Runaway and broken scripts ------------------------------------------------------------------

TEST(Scripting, RunawayOrBrokenScriptsDoNotStopTheMovie) {
    struct Case {
        const char* name;
        const char* frame1;
    };
    // In order: a jump to itself, a function calling itself, a Push whose stated length of 255
    // bytes runs past its action block, and an endless loop in a handler that runs every frame.
    const Case cases[] = {
        {"endless loop", "top:\njump top"},
        {"endless recursion", "function f {\npush 0 \"f\"\ncallfunction\n}\npush 0 \"f\"\ncallfunction"},
        {"record running past its block", "raw 0x96 0xFF 0x00 0x07"},
        {"endless loop in every onEnterFrame",
         "push \"this\"\ngetvariable\npush \"onEnterFrame\"\nfunction - {\ntop:\njump top\n}\nsetmember"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playing r(MovieOf(3, [&](swfgen::MovieWriter& m, int i) {
            if (i == 0) Script(m, c.frame1);
            if (i == 1) Script(m, "push \"two\"\ntrace");
            if (i == 2) Script(m, "push \"three\"\ntrace\nstop");
        }));
        // Each broken script is cut off, yet frames 2 and 3 still run their scripts and the stop
        // on frame 3 holds.
        r.Ticks(3);
        EXPECT_EQ(r.Traced(), "two three");
        EXPECT_EQ(r.p.CurrentFrame(), 2u);
    }
}

// Each goto queues the script of the frame it lands on, and that script runs within the
// same step: a loop of gotos would queue a chain that grows without end.
TEST(Scripting, AnEndlessChainOfGotosEndsWithinItsStep) {
    Playing r(MovieOf(3, [&](swfgen::MovieWriter& m, int i) {
        // Each pass queues frame 2's script with the goto to frame 1 and this script again with
        // the goto to frame 0, while the jump keeps the loop going.
        if (i == 0) Script(m, "top:\ngotoframe 1\ngotoframe 0\njump top");
        if (i == 1) Script(m, "push \"two\"\ntrace");
        if (i == 2) Script(m, "push \"three\"\ntrace\nstop");
    }));
    r.Ticks(1);
    EXPECT_FALSE(r.traces.empty());
    // One step's traces are bounded by the player's limit on queued runs.
    EXPECT_LE(r.traces.size(), player::Player::kMaxQueuedRuns);
    r.traces.clear();
    // Later ticks play on to frame 3's stop.
    r.Ticks(3);
    ASSERT_FALSE(r.traces.empty());
    EXPECT_EQ(r.traces.back(), "three");
    EXPECT_EQ(r.p.CurrentFrame(), 2u);
}

// ---- attachMovie and the clips scripts make --------------------------------------------------

// The box sprite exported as "Box", the bare shape as "Square".
Bytes ExportingMovie(const std::string& script, int version = 6) {
    // A one-frame movie that defines the box, exports it and runs the script on frame 1; version
    // sets the file version for the tests of case rules.
    swfgen::MovieWriter m(version, {0, kSide * 20, 0, kSide * 20}, 1000.0f / kFrameMs);
    m.Background({255, 255, 255, 255});
    DefineBox(m);
    m.Tag(swf::tag::ExportAssets, swfgen::ExportAssetsBody({{2, "Box"}, {1, "Square"}}));
    Script(m, script);
    m.ShowFrame();
    return m.Finish(false);
}

// Calls _root.attachMovie(linkage, name, depth) and leaves its result on the stack for the caller
// to trace, pop or read from.
std::string Attach(const char* linkage, const char* name, int depth) {
    return "push " + std::to_string(depth) + " \"" + name + "\" \"" + linkage +
           "\" 3 \"_root\"\ngetvariable\npush \"attachMovie\"\ncallmethod\n";
}
// to (x, 50)
std::string MoveTo(const char* clip, int x) {
    const std::string get = std::string("push \"") + clip + "\"\ngetvariable\n";
    // Sets _x, then _y, on the clip found through getvariable, so dotted paths such as
    // "holder.inner" work too.
    return get + "push \"_x\" " + std::to_string(x) + "\nsetmember\n" + get + "push \"_y\" 50\nsetmember\n";
}

TEST(Scripting, AttachMovieDuplicateAndCreateEmptyShareDepths) {
    struct Case {
        const char* name;
        int version;
        std::string script;
        std::string traced;
        std::vector<std::pair<int, int>> red, white;
    };
    const std::string traceIt = "trace\n";
    const std::string dropIt = "pop\n";
    // traceIt prints the attached clip and dropIt drops it. In the last case the holder goes to
    // (10, 50) and the inner box to (30, 50) inside it, so the box is centred at stage (40, 100),
    // only its top half shows, and (40, 99) is red.
    const std::vector<Case> cases = {
        {"attached by its linkage name, moved by script", 6,
         Attach("Box", "b1", 5) + "push \"_name\"\ngetmember\ntrace\n" + MoveTo("b1", 20), "b1", {{20, 50}}, {{50, 50}}},
        {"any case up to version 6", 6, Attach("BOX", "b1", 5) + traceIt + MoveTo("b1", 20), "_level0.b1", {{20, 50}}, {}},
        {"exact case from version 7", 7, Attach("BOX", "b1", 5) + traceIt, "undefined", {}, {{0, 0}}},
        {"unknown name", 6, Attach("Nothing", "b1", 5) + traceIt, "undefined", {}, {{0, 0}}},
        {"only sprites attach", 6, Attach("Square", "s1", 5) + traceIt, "undefined", {}, {{0, 0}}},
        {"getDepth and the next depth", 6,
         Attach("Box", "b1", 5) + dropIt +
             "push 0 \"b1\"\ngetvariable\npush \"getDepth\"\ncallmethod\ntrace\n"
             "push 0 \"_root\"\ngetvariable\npush \"getNextHighestDepth\"\ncallmethod\ntrace\n",
         "5 6", {}, {}},
        {"a second attach at the depth replaces the first", 6,
         Attach("Box", "b1", 5) + dropIt + MoveTo("b1", 20) + Attach("Box", "b2", 5) + dropIt + MoveTo("b2", 80) +
             "push \"b1\"\ngetvariable\ntrace\n",
         "undefined", {{80, 50}}, {{20, 50}}},
        {"createEmptyMovieClip at the depth replaces it", 6,
         Attach("Box", "b1", 5) + dropIt + MoveTo("b1", 20) +
             "push 5 \"e\" 2 \"_root\"\ngetvariable\npush \"createEmptyMovieClip\"\ncallmethod\ntrace\n"
             "push \"b1\"\ngetvariable\ntrace\n",
         "_level0.e undefined", {}, {{20, 50}}},
        {"a duplicate of an attached clip draws too", 6,
         Attach("Box", "b1", 5) + dropIt + MoveTo("b1", 20) +
             "push 6 \"b2\" 2 \"b1\"\ngetvariable\npush \"duplicateMovieClip\"\ncallmethod\npop\n" + MoveTo("b2", 80) +
             "push \"b2\"\ngetvariable\npush \"_x\"\ngetmember\ntrace\n",
         "80", {{20, 50}, {80, 50}}, {{50, 50}}},
        {"attached into an empty clip, moved with it", 6,
         "push 3 \"holder\" 2 \"_root\"\ngetvariable\npush \"createEmptyMovieClip\"\ncallmethod\npop\n"
         "push 1 \"inner\" \"Box\" 3 \"holder\"\ngetvariable\npush \"attachMovie\"\ncallmethod\ntrace\n" +
             MoveTo("holder.inner", 30) + MoveTo("holder", 10),
         "_level0.holder.inner", {{40, 100 - 1}}, {{40, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own movie, and its frame 1 script runs during LoadBytes, so no tick
        // is needed.
        Playing r(ExportingMovie(c.script, c.version));
        EXPECT_EQ(r.Traced(), c.traced);
        for (auto [x, y] : c.red) EXPECT_TRUE(r.Red(x, y)) << x << "," << y;
        for (auto [x, y] : c.white) EXPECT_FALSE(r.Red(x, y)) << x << "," << y;
    }
}

// Object.registerClass gives attached clips and their copies (the method and the old
// action) the class, a clip class.
TEST(Scripting, RegisteredClassReachesAttachedClipsAndTheirCopies) {
    // Ball sets made to "yes" on its object; its prototype's kind returns "ball", and the
    // prototype inherits from MovieClip.prototype. registerClass links Ball to "Box". Then b1 is
    // attached and copied to b2 by duplicateMovieClip and to b3 by clonesprite, and each copy is
    // asked its kind.
    Playing r(ExportingMovie(R"(
        function Ball {
            push "this"
            getvariable
            push "made" "yes"
            setmember
        }
        push "Ball"
        getvariable
        push "prototype"
        getmember
        push "kind"
        function - {
            push "ball"
            return
        }
        setmember
        push "Ball"
        getvariable
        push "prototype"
        getmember
        push "__proto__" "MovieClip"
        getvariable
        push "prototype"
        getmember
        setmember
        push "Ball"
        getvariable
        push "Box" 2 "Object"
        getvariable
        push "registerClass"
        callmethod
        pop
    )" + Attach("Box", "b1", 5) + R"(
        pop
        push 6 "b2" 2 "b1"
        getvariable
        push "duplicateMovieClip"
        callmethod
        pop
        push 0 "b1"
        getvariable
        push "kind"
        callmethod
        trace
        push 0 "b2"
        getvariable
        push "kind"
        callmethod
        trace
        push "b2"
        getvariable
        push "made"
        getmember
        trace
        push "b1" "b3" 16391
        clonesprite
        push 0 "b3"
        getvariable
        push "kind"
        callmethod
        trace
    )"));
    // Four traces: kind on b1 and on b2, made on b2, showing the constructor ran for the copy, and
    // kind on b3.
    EXPECT_EQ(r.Traced(), "ball ball yes ball");
}

// ---- Buttons -------------------------------------------------------------------------------------

namespace bt = swf::button;

// One push of the pointer or a key: a move to (x, y), a press, a release, or a key.
struct Input {
    // One pointer or key input; x and y are view pixels, and key is a key code.
    enum Kind { Move, Down, Up, Key } kind;
    int x = 0, y = 0;
    int key = 0;
};
Input MoveAt(int x, int y) { return {Input::Move, x, y}; }
Input DownAt(int x, int y) { return {Input::Down, x, y}; }
Input UpAt(int x, int y) { return {Input::Up, x, y}; }
Input KeyOf(int k) { return {Input::Key, 0, 0, k}; }

// Pointer events are sent with a kSide square view, so view pixels equal stage pixels.
void Send(player::Player& p, const std::vector<Input>& inputs) {
    for (const Input& i : inputs) {
        switch (i.kind) {
            case Input::Move: p.MouseMove(i.x, i.y, kSide, kSide); break;
            case Input::Down: p.MouseDown(i.x, i.y, kSide, kSide); break;
            case Input::Up: p.MouseUp(i.x, i.y, kSide, kSide); break;
            case Input::Key: p.KeyPress(i.key); break;
        }
    }
}

// A button action record that traces text on the given condition bits or key code.
swfgen::ButtonCondition TraceOn(std::uint16_t conditions, const std::string& text, std::uint8_t key = 0) {
    return {conditions, key, avm1asm::Assemble("push \"" + text + "\"\ntrace")};
}

// The red square as a button at (50, 50), 20 x 20 pixels, with the given actions; frame 2
// traces "frame 2" and stops.
Bytes ButtonMovie(const std::vector<swfgen::ButtonCondition>& actions, bool menu = false, const std::string& frame1 = "stop") {
    swfgen::MovieWriter m(6, {0, kSide * 20, 0, kSide * 20}, 1000.0f / kFrameMs);
    m.Background({255, 255, 255, 255});
    DefineBox(m);
    // Button 3 shows shape 1 with no offset; it is placed at depth 2 at the centre, covering
    // pixels 40 to 60 each way.
    m.Tag(swf::tag::DefineButton2, swfgen::DefineButton2Body(3, {{0x09, 1, 1, swf::Matrix{}}}, actions, menu));
    swfgen::Place p;
    p.depth = 2;
    p.character = 3;
    p.matrix = swfgen::Translate(50 * 20, 50 * 20);
    m.Place(p);
    // Frame 1's script defaults to stop, so the movie stays on frame 1 unless a button action
    // moves it.
    Script(m, frame1);
    m.ShowFrame();
    Script(m, "push \"frame 2\"\ntrace\nstop");
    m.ShowFrame();
    return m.Finish(false);
}

TEST(Scripting, ButtonActionsRunOnTheirChangesOfState) {
    // Every transition traces its own name, so a case's trace lists the changes of state in the
    // order the player saw them.
    const std::vector<swfgen::ButtonCondition> every = {
        TraceOn(bt::IdleToOverUp, "rollOver"),        TraceOn(bt::OverUpToIdle, "rollOut"),
        TraceOn(bt::OverUpToOverDown, "press"),       TraceOn(bt::OverDownToOverUp, "release"),
        TraceOn(bt::OverDownToOutDown, "dragOut"),    TraceOn(bt::OutDownToOverDown, "dragOver"),
        TraceOn(bt::OutDownToIdle, "releaseOutside"), TraceOn(bt::IdleToOverDown, "menuOver"),
        TraceOn(bt::OverDownToIdle, "menuOut"),
    };
    struct Case {
        const char* name;
        bool menu;
        std::vector<Input> inputs;
        const char* traced;
    };
    // The hit area is 40 to 60 each way, so (59, 59) is over and (61, 50) out. A press with no
    // earlier move still rolls over first. A press begun outside traces nothing when dragged over,
    // and its release over the button traces only rollOver.
    const Case cases[] = {
        {"pointer passes over", false, {MoveAt(10, 10), MoveAt(50, 50), MoveAt(55, 45), MoveAt(90, 90)}, "rollOver rollOut"},
        {"click", false, {MoveAt(50, 50), DownAt(50, 50), UpAt(50, 50)}, "rollOver press release"},
        {"press without a move first", false, {DownAt(50, 50), UpAt(50, 50)}, "rollOver press release"},
        {"drag out and release outside", false, {MoveAt(50, 50), DownAt(50, 50), MoveAt(90, 90), UpAt(90, 90)},
         "rollOver press dragOut releaseOutside"},
        {"drag out and back", false, {DownAt(50, 50), MoveAt(5, 5), MoveAt(45, 55), UpAt(45, 55)},
         "rollOver press dragOut dragOver release"},
        {"released far away in one step", false, {DownAt(50, 50), UpAt(5, 5)}, "rollOver press dragOut releaseOutside"},
        {"pressed outside, dragged over: nothing", false, {DownAt(5, 5), MoveAt(50, 50)}, ""},
        {"pressed outside, released over", false, {DownAt(5, 5), MoveAt(50, 50), UpAt(50, 50)}, "rollOver"},
        {"menu: pressed outside, dragged over and out", true, {DownAt(5, 5), MoveAt(50, 50), MoveAt(5, 5)},
         "menuOver menuOut"},
        {"the edge of the hit area", false, {MoveAt(59, 59), MoveAt(61, 50)}, "rollOver rollOut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playing r(ButtonMovie(every, c.menu));
        Send(r.p, c.inputs);
        EXPECT_EQ(r.Traced(), c.traced);
    }
}

TEST(Scripting, ButtonActionsDriveTheMovie) {
    struct Case {
        const char* name;
        std::vector<swfgen::ButtonCondition> actions;
        std::vector<Input> inputs;
        const char* traced;
        std::uint32_t frame;
        std::vector<std::pair<std::string, std::string>> commands;
    };
    const auto on = [](std::uint16_t cond, const char* source, std::uint8_t key = 0) {
        return swfgen::ButtonCondition{cond, key, avm1asm::Assemble(source)};
    };
    // Worked cases: one press and release match the first record twice and the second once, giving
    // "a b a"; key records fire only on their own key, so y and 0 trace nothing.
    const std::vector<Case> cases = {
        {"the release goes to frame 2: its script runs after the button's", {on(bt::OverDownToOverUp, "push \"go\"\ntrace\nnextframe")},
         {DownAt(50, 50), UpAt(50, 50)}, "go frame 2", 1, {}},
        {"quit from a press", {on(bt::OverUpToOverDown, "geturl \"FSCommand:quit\" \"\"")}, {DownAt(50, 50)}, "", 0,
         {{"quit", ""}}},
        {"records in file order, each that matches",
         {TraceOn(bt::OverUpToOverDown | bt::OverDownToOverUp, "a"), TraceOn(bt::OverUpToOverDown, "b")},
         {DownAt(50, 50), UpAt(50, 50)}, "a b a", 0, {}},
        {"key presses", {TraceOn(0, "enter", player::kKeyEnter), TraceOn(0, "x", 'x'), TraceOn(bt::IdleToOverUp, "over")},
         {KeyOf('x'), KeyOf('y'), KeyOf(player::kKeyEnter), KeyOf(0)}, "x enter", 0, {}},
        {"this is the timeline that holds the button",
         {on(bt::OverUpToOverDown, "push \"this\"\ngetvariable\ntrace\npush \"_currentframe\"\ngetvariable\ntrace")},
         {DownAt(50, 50)}, "_level0 1", 0, {}},
        {"hidden buttons are not hit",
         {TraceOn(bt::IdleToOverUp, "over")}, {MoveAt(50, 50)}, "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hidden case sets _root's property 7, _visible, to 0 in frame 1; the others just
        // stop.
        const bool hide = std::string(c.name).starts_with("hidden");
        Playing r(ButtonMovie(c.actions, false, hide ? "push \"_root\" 7 0\nsetproperty\nstop" : "stop"));
        Send(r.p, c.inputs);
        EXPECT_EQ(r.Traced(), c.traced);
        // Only the nextframe case leaves frame 1, landing on index 1 after "go".
        EXPECT_EQ(r.p.CurrentFrame(), c.frame);
        EXPECT_EQ(r.commands, c.commands);
    }
}

// Where the pointer meets the button follows the view's scale and the scripts' moves.
TEST(Scripting, ButtonHitsFollowTheViewAndTheRoot) {
    struct Case {
        const char* name;
        const char* frame1;
        int viewW, viewH;
        int x, y;
        bool over;
    };
    // A 200-pixel view doubles the stage, so pointer (100, 100) lands on stage (50, 50) and (50,
    // 50) on (25, 25). A 300 x 100 view keeps scale 1 with the stage centred 100 pixels in, so
    // (150, 50) is over. Setting property 0, _x, to 30 puts the button at 80.
    const Case cases[] = {
        {"twice the view size", "stop", 200, 200, 100, 100, true},
        {"twice the view size, stage pixels would miss", "stop", 200, 200, 50, 50, false},
        {"letterboxed: wide view", "stop", 300, 100, 150, 50, true},
        {"root moved", "push \"_root\" 0 30\nsetproperty\nstop", 100, 100, 80, 50, true},
        {"root moved, old place", "push \"_root\" 0 30\nsetproperty\nstop", 100, 100, 50, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Playing r(ButtonMovie({TraceOn(bt::IdleToOverUp, "over")}, false, c.frame1));
        // Only a move is sent, and a hit traces "over" through the IdleToOverUp record.
        r.p.MouseMove(c.x, c.y, c.viewW, c.viewH);
        EXPECT_EQ(r.Traced(), c.over ? "over" : "");
    }
}

// Up: the square at the button's place; over: 20 pixels right; down: 20 pixels left.
TEST(Scripting, ButtonsShowTheCharactersOfTheirState) {
    swfgen::MovieWriter m(6, {0, kSide * 20, 0, kSide * 20}, 1000.0f / kFrameMs);
    m.Background({255, 255, 255, 255});
    DefineBox(m);
    // Three parts of shape 1: the first with no offset, the others 400 twips, 20 pixels, to the
    // right and to the left.
    const std::vector<swfgen::ButtonPart> parts = {
        {0x09, 1, 1, swf::Matrix{}}, {0x02, 1, 2, swfgen::Translate(400, 0)}, {0x04, 1, 3, swfgen::Translate(-400, 0)}};
    m.Tag(swf::tag::DefineButton2, swfgen::DefineButton2Body(3, parts, {TraceOn(bt::OverUpToOverDown, "press")}));
    swfgen::Place p;
    p.depth = 2;
    p.character = 3;
    p.matrix = swfgen::Translate(50 * 20, 50 * 20);
    m.Place(p);
    Script(m, "stop");
    m.ShowFrame();
    Playing r(m.Finish(false));
    // While held down, a drag out shows the up part and coming back shows the down part again; the
    // release over the button shows the over part.
    const struct {
        const char* name;
        Input input;
        int redX;  // where the square is drawn, at y 50
    } steps[] = {
        {"up", MoveAt(5, 5), 50},
        {"over", MoveAt(50, 50), 70},
        {"down", DownAt(50, 50), 30},
        {"dragged out: up", MoveAt(95, 95), 50},
        {"back over, still down", MoveAt(45, 50), 30},
        {"released: over", UpAt(45, 50), 70},
        {"away: up", MoveAt(5, 95), 50},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Send(r.p, {step.input});
        for (int x : {30, 50, 70}) EXPECT_EQ(r.Red(x, 50), x == step.redX) << x;
    }
    // Only the one press traces, since no record answers the release.
    EXPECT_EQ(r.Traced(), "press");
}

// DefineButton: one action list, run on release; broken action records keep the button.
TEST(Scripting, OldButtonsAndBrokenButtonActions) {
    // Builds a movie around one button tag of the given code and body, placed at the centre and
    // stopped on frame 1.
    const auto movie = [](int code, const Bytes& body) {
        swfgen::MovieWriter m(6, {0, kSide * 20, 0, kSide * 20}, 1000.0f / kFrameMs);
        m.Background({255, 255, 255, 255});
        DefineBox(m);
        m.Tag(code, body);
        swfgen::Place p;
        p.depth = 2;
        p.character = 3;
        p.matrix = swfgen::Translate(50 * 20, 50 * 20);
        m.Place(p);
        Script(m, "stop");
        m.ShowFrame();
        return m.Finish(false);
    };
    const std::vector<swfgen::ButtonPart> parts = {{0x09, 1, 1, swf::Matrix{}}};
    {
        SCOPED_TRACE("DefineButton");
        Playing r(movie(swf::tag::DefineButton, swfgen::DefineButtonBody(3, parts, avm1asm::Assemble("push \"clicked\"\ntrace"))));
        EXPECT_TRUE(r.Red(50, 50));
        Send(r.p, {MoveAt(50, 50), DownAt(50, 50)});
        EXPECT_EQ(r.Traced(), "");
        Send(r.p, {UpAt(50, 50)});
        EXPECT_EQ(r.Traced(), "clicked");
    }
    // the first record says the next one starts past the end of the tag
    Bytes body = swfgen::DefineButton2Body(3, parts, {TraceOn(bt::IdleToOverUp, "first"), TraceOn(bt::IdleToOverUp, "second")});
    Bytes broken = body;
    // the first condition record, through the action offset
    const std::size_t at = 3 + (body[3] | (body[4] << 8));
    // Overwrites the two bytes there with 32767, little-endian, far past the end of this short
    // tag.
    broken[at] = 0xFF;
    broken[at + 1] = 0x7F;
    // A whole list traces both records, the broken size drops every record, and cutting 6 bytes
    // off the end cuts into the second record but leaves the first.
    const struct {
        const char* name;
        Bytes body;
        const char* traced;
    } cases[] = {
        {"whole", body, "first second"},
        {"record running past the tag", broken, ""},
        {"cut inside a record", Bytes(body.begin(), body.end() - 6), "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Playing r(movie(swf::tag::DefineButton2, c.body));
        // In every case the button is still drawn.
        EXPECT_TRUE(r.Red(50, 50));
        Send(r.p, {MoveAt(50, 50)});
        EXPECT_EQ(r.Traced(), c.traced);
    }
}

}  // namespace
