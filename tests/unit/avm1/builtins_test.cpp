// The built-in library and the timeline through the fake host.
#include <gtest/gtest.h>

#include "script_fixture.h"

namespace {

using avm1::RunResult;
using avm1test::Case;
using avm1test::FakeClip;
using avm1test::FakeHost;
using avm1test::Machine;
using avm1test::RunCases;

// Each case gives a name, the version the machine runs, the source, and the expected traces joined
// by newlines. Arguments are pushed last first, followed by their count, the object and the name,
// so push 2 "11" 2 before parseInt calls parseInt("11", 2) and traces 3. Math.min with no
// arguments gives Infinity, Math.round takes -2.5 to -2 and 2.5 to 3, and "010" parses as 8. The
// two length cases run the same three-byte UTF-8 text under 6 and under 5 and expect 1 and 3.
const Case kLibrary[] = {
    {"Math", 6,
     "push 7 3 2 \"Math\"\ngetvariable\npush \"max\"\ncallmethod\ntrace\n"
     "push 0 \"Math\"\ngetvariable\npush \"min\"\ncallmethod\ntrace\n"
     "push -2.5 1 \"Math\"\ngetvariable\npush \"round\"\ncallmethod\ntrace\n"
     "push 2.5 1 \"Math\"\ngetvariable\npush \"round\"\ncallmethod\ntrace\n"
     "push 10 2 2 \"Math\"\ngetvariable\npush \"pow\"\ncallmethod\ntrace\n"
     "push -3 1 \"Math\"\ngetvariable\npush \"abs\"\ncallmethod\ntrace\n"
     "push \"Math\"\ngetvariable\npush \"PI\"\ngetmember\ntrace",
     "7\nInfinity\n-2\n3\n1024\n3\n3.14159265358979"},
    {"parseInt and parseFloat", 6,
     "push \"42px\" 1 \"parseInt\"\ncallfunction\ntrace\n"
     "push \"0x1A\" 1 \"parseInt\"\ncallfunction\ntrace\n"
     "push \"010\" 1 \"parseInt\"\ncallfunction\ntrace\n"
     "push 2 \"11\" 2 \"parseInt\"\ncallfunction\ntrace\n"
     "push \"z\" 1 \"parseInt\"\ncallfunction\ntrace\n"
     "push \" -1.5e2x\" 1 \"parseFloat\"\ncallfunction\ntrace\n"
     "push \".\" 1 \"parseFloat\"\ncallfunction\ntrace",
     "42\n26\n8\n3\nNaN\n-150\nNaN"},
    {"isNaN isFinite", 6,
     "push \"abc\" 1 \"isNaN\"\ncallfunction\ntrace\npush \"12\" 1 \"isNaN\"\ncallfunction\ntrace\n"
     "push \"Infinity\"\ngetvariable\npush 1 \"isFinite\"\ncallfunction\ntrace",
     "true\nfalse\nfalse"},
    {"escape unescape", 6,
     "push \"a b&c/\xC3\xA9\" 1 \"escape\"\ncallfunction\ntrace\n"
     "push \"a%20b%2x%41\" 1 \"unescape\"\ncallfunction\ntrace",
     "a%20b%26c%2F%C3%A9\na b%2xA"},
    {"Array methods", 6, R"(
        push 3 1 2 3
        initarray
        storeregister 1
        pop
        push 4 1 r:1
        push "push"
        callmethod
        trace
        push 0 r:1
        push "sort"
        callmethod
        pop
        push "-" 1 r:1
        push "join"
        callmethod
        trace
        push 0 r:1
        push "pop"
        callmethod
        trace
        push 0 r:1
        push "shift"
        callmethod
        trace
        push 0 r:1
        push "reverse"
        callmethod
        trace
        push 9 8 1 1 4 r:1
        push "splice"
        callmethod
        trace
        push r:1
        trace
        push -1 1 r:1
        push "slice"
        callmethod
        trace
        push 5 4 2
        initarray
        push 1 r:1
        push "concat"
        callmethod
        trace
    )", "4\n1-2-3-4\n4\n1\n3,2\n2\n3,8,9\n9\n3,8,9,4,5"},
    {"Array sort with flags and a comparer", 6, R"(
        push 1 10 2 3
        initarray
        storeregister 1
        pop
        push 0 r:1
        push "sort"
        callmethod
        trace
        push "Array"
        getvariable
        push "NUMERIC"
        getmember
        push 1 r:1
        push "sort"
        callmethod
        trace
        function2 - regs 3 flags 0 r:1=a r:2=b {
            push r:2 r:1
            subtract
            return
        }
        push 1 r:1
        push "sort"
        callmethod
        trace
        push 3 1 "Array"
        newobject
        push "length"
        getmember
        trace
    )", "1,10,2\n1,2,10\n10,2,1\n3"},
    {"String methods", 6, R"(
        push "Hello, World"
        storeregister 1
        pop
        push 1 1 r:1
        push "charAt"
        callmethod
        trace
        push 0 1 r:1
        push "charCodeAt"
        callmethod
        trace
        push "o" 1 r:1
        push "indexOf"
        callmethod
        trace
        push "o" 1 r:1
        push "lastIndexOf"
        callmethod
        trace
        push 5 7 2 r:1
        push "substr"
        callmethod
        trace
        push 0 5 2 r:1
        push "substring"
        callmethod
        trace
        push -5 1 r:1
        push "slice"
        callmethod
        trace
        push ", " 1 r:1
        push "split"
        callmethod
        push "length"
        getmember
        trace
        push 0 r:1
        push "toUpperCase"
        callmethod
        trace
        push r:1
        push "length"
        getmember
        trace
        push 67 66 65 3 "String"
        getvariable
        push "fromCharCode"
        callmethod
        trace
        push 99 1 "x"
        push "charAt"
        callmethod
        trace
    )", "e\n72\n4\n8\nWorld\nHello\nWorld\n2\nHELLO, WORLD\n12\nABC\n"},
    {"String length counts characters from 6", 6,
     "push \"\xE2\x82\xAC\"\npush \"length\"\ngetmember\ntrace", "1"},
    {"String length counts bytes in 5", 5,
     "push \"\xE2\x82\xAC\"\npush \"length\"\ngetmember\ntrace", "3"},
    {"Number Boolean String wrappers", 6, R"(
        push 16 1 255 1 "Number"
        newobject
        push "toString"
        callmethod
        trace
        push 0 0 1 "Boolean"
        newobject
        push "toString"
        callmethod
        trace
        push "abc" 1 "String"
        newobject
        push "length"
        getmember
        trace
        push "7" 1 "Number"
        callfunction
        push 1
        add2
        trace
        push "Number"
        getvariable
        push "MAX_VALUE"
        getmember
        trace
    )", "ff\nfalse\n3\n8\n1.79769313486232e+308"},
    {"Function call and apply", 6, R"(
        function2 f regs 3 flags preloadthis r:2=a {
            push r:1
            push "v"
            getmember
            push r:2
            add2
            return
        }
        push "o" "v" 10 1
        initobject
        setvariable
        push 5 "o"
        getvariable
        push 2 "f"
        getvariable
        push "call"
        callmethod
        trace
        push 7 1
        initarray
        push "o"
        getvariable
        push 2 "f"
        getvariable
        push "apply"
        callmethod
        trace
    )", "15\n17"},
    {"Date", 6, R"(
        push 0 "Date"
        newobject
        storeregister 1
        pop
        push 0 r:1
        push "getFullYear"
        callmethod
        trace
        push 0 r:1
        push "getMonth"
        callmethod
        trace
        push 0 r:1
        push "getDate"
        callmethod
        trace
        push 1 0 2000 3 "Date"
        newobject
        storeregister 2
        pop
        push 0 r:2
        push "getDay"
        callmethod
        trace
        push 0 r:2
        push "getTime"
        callmethod
        trace
        push 0 r:2
        push "toString"
        callmethod
        trace
        push 31 1 r:2
        push "setDate"
        callmethod
        pop
        push 0 r:2
        push "getMonth"
        callmethod
        trace
    )", "2001\n8\n9\n6\n946684800000\nSat Jan 1 00:00:00 GMT+0000 2000\n0"},
    {"Stage Key Mouse System", 6, R"(
        push "Stage"
        getvariable
        push "width"
        getmember
        trace
        push 65 1 "Key"
        getvariable
        push "isDown"
        callmethod
        trace
        push "Key"
        getvariable
        push "ESCAPE"
        getmember
        trace
        push 0 "Mouse"
        getvariable
        push "hide"
        callmethod
        pop
        push "System"
        getvariable
        push "capabilities"
        getmember
        push "version"
        getmember
        trace
    )", "550\nfalse\n27\nWIN 9,0,115,0"},
    {"ASSetPropFlags hides from enumeration", 6, R"(
        push 0 1 null "a" 1 "b" 2 2
        initobject
        storeregister 1
        push 4 "ASSetPropFlags"
        callfunction
        pop
        push r:1
        enumerate2
        pushduplicate
        push undefined
        equals2
        trace
    )", "true"},
    {"hasOwnProperty", 6, R"(
        push 0
        initobject
        storeregister 1
        pop
        push r:1 "own" 1
        setmember
        push "own" 1 r:1
        push "hasOwnProperty"
        callmethod
        trace
        push "toString" 1 r:1
        push "hasOwnProperty"
        callmethod
        trace
    )", "true\nfalse"},
};

// The whole table is handed to RunCases as one range.
TEST(Avm1Library, Cases) { RunCases(std::begin(kLibrary), std::end(kLibrary)); }

TEST(Avm1Library, GetTimerAndIntervals) {
    // The machine runs version 6 with a fake host whose clock the test sets directly.
    Machine m(6);
    m.host.time = 1234.7;
    m.Run(R"(
        push 0 "getTimer"
        callfunction
        trace
        push "ticks" 0
        setvariable
        function tick {
            push "ticks" "ticks"
            getvariable
            increment
            setvariable
        }
        push "id" 100 "tick"
        getvariable
        push 2 "setInterval"
        callfunction
        setvariable
    )");
    // getTimer reports whole milliseconds: 1234.7 traces as 1234.
    EXPECT_EQ(m.Traces(), "1234");
    // Each call reads the root's ticks variable afresh, converted to a number.
    auto ticks = [&] { return m.vm.ToNumber(m.vm.GetVariable(FakeHost::H(m.host.root), "ticks")); };
    m.host.time += 50;
    m.vm.TickIntervals();
    // Only 50 of the 100 milliseconds have passed, so tick has not run.
    EXPECT_EQ(ticks(), 0);
    m.host.time += 60;
    m.vm.TickIntervals();
    // At 110 milliseconds the interval has elapsed and tick runs once.
    EXPECT_EQ(ticks(), 1);
    m.host.time += 1000;  // a long stall fires once, not ten times
    m.vm.TickIntervals();
    EXPECT_EQ(ticks(), 2);
    // The stored id goes to clearInterval, after which even another 1000 milliseconds fire
    // nothing.
    m.Run("push \"id\"\ngetvariable\npush 1 \"clearInterval\"\ncallfunction\npop");
    m.host.time += 1000;
    m.vm.TickIntervals();
    EXPECT_EQ(ticks(), 2);
}

// --- Timeline control through the host -------------------------------------------------

struct TimelineTest : ::testing::Test {
    // The root holds child, which holds leaf. The last NewClip argument is the frame count, which
    // getproperty index 5 reads back as 5 for child. intro labels root frame 4 and spin labels
    // child frame 3.
    TimelineTest() : m(6) {
        child = m.host.NewClip(m.host.root, "child", 1, 5);
        grandchild = m.host.NewClip(child, "leaf", 1, 3);
        m.host.root->labels["intro"] = 4;
        child->labels["spin"] = 3;
    }
    Machine m;
    FakeClip* child;
    FakeClip* grandchild;
};

TEST_F(TimelineTest, FrameActions) {
    // Frame operands are zero-based: gotoframe 2 lands on frame 3.
    m.Run("gotoframe 2\nstop");
    EXPECT_EQ(m.host.root->current, 3);
    EXPECT_FALSE(m.host.root->playing);
    m.Run("gotolabel \"intro\"\nplay");
    EXPECT_EQ(m.host.root->current, 4);
    EXPECT_TRUE(m.host.root->playing);
    // nextframe from frame 4 reaches 5 and also stops playback.
    m.Run("nextframe");
    EXPECT_EQ(m.host.root->current, 5);
    EXPECT_FALSE(m.host.root->playing);
    m.Run("prevframe\nprevframe");
    EXPECT_EQ(m.host.root->current, 3);
    m.Run("push \"intro\"\ngotoframe2 play");
    EXPECT_EQ(m.host.root->current, 4);
    EXPECT_TRUE(m.host.root->playing);
    // The bias is added to the pushed frame: 2 plus 5 lands on 7.
    m.Run("push 2\ngotoframe2 stop bias 5");
    EXPECT_EQ(m.host.root->current, 7);
    // A path:label string moves the named clip rather than the current target.
    m.Run("push \"/child:spin\"\ngotoframe2 stop");
    EXPECT_EQ(child->current, 3);
    EXPECT_FALSE(child->playing);
    m.Run("push \"nolabel\"\ngotoframe2 play");
    EXPECT_EQ(m.host.root->current, 7) << "an unknown label moves nothing";
}

TEST_F(TimelineTest, SetTargetAndPaths) {
    // An empty settarget returns to the original target, so play reaches the root again.
    m.Run("settarget \"child\"\nstop\nsettarget \"\"\nplay");
    EXPECT_FALSE(child->playing);
    EXPECT_TRUE(m.host.root->playing);
    // gotoframe 1 moves leaf to frame 2 by the same zero-based rule.
    m.Run("push \"/child/leaf\"\nsettarget2\ngotoframe 1\nsettarget \"nowhere\"\nstop");
    EXPECT_EQ(grandchild->current, 2);
    EXPECT_TRUE(m.host.root->playing) << "a missing target takes the actions nowhere";
    // Three path forms set variables on child and leaf: slash with colon, dots from _root, and a
    // slash path relative to the root.
    m.Run(R"(
        push "/child:v" 1
        setvariable
        push "_root.child.w" 2
        setvariable
        push "child/leaf:z" 3
        setvariable
    )");
    // Passing child makes it the context, so v and w are its own variables, leaf:z is resolved
    // from it, and _parent is the root.
    m.Run(R"(
        push "v"
        getvariable
        trace
        push "w"
        getvariable
        trace
        push "leaf:z"
        getvariable
        trace
        push "../:marker"
        getvariable
        trace
        push "_parent"
        getvariable
        trace
        push "_root.child.leaf"
        getvariable
        trace
        push "/child/leaf"
        getvariable
        push "_target"
        getmember
        trace
    )", child);
    EXPECT_EQ(m.Traces(), "1\n2\n3\nundefined\n_level0\n_level0.child.leaf\n/child/leaf");
}

TEST_F(TimelineTest, Properties) {
    // Property index 0 is _x, 6 is _alpha, 5 is _totalframes and 13 is _name; the string "50" for
    // alpha becomes 50. The upper-case _X member still reads 100, and the final "junk" write
    // leaves _x at 100.
    m.Run(R"(
        push "child" 0 100
        setproperty
        push "/child/leaf" 6 "50"
        setproperty
        push "child"
        getvariable
        push "_rotation" 45
        setmember
        push "child"
        getvariable
        push "_visible" false
        setmember
        push "child" 0
        getproperty
        trace
        push "child"
        getvariable
        push "_visible"
        getmember
        trace
        push "child" 5
        getproperty
        trace
        push "" 13
        getproperty
        trace
        push "child" 13
        getproperty
        trace
        push "child"
        getvariable
        push "_X"
        getmember
        trace
        push "child"
        getvariable
        push "_currentframe" 4
        setmember
        push "child" 0 "junk"
        setproperty
    )");
    EXPECT_EQ(child->props[avm1::kPropX], 100);
    EXPECT_EQ(grandchild->props[avm1::kPropAlpha], 50);
    EXPECT_EQ(child->props[avm1::kPropRotation], 45);
    EXPECT_EQ(child->props[avm1::kPropVisible], 0);
    EXPECT_EQ(child->current, 1) << "_currentframe is read-only";
    // The empty line is the root's _name, read through the empty target.
    EXPECT_EQ(m.Traces(), "100\nfalse\n5\n\nchild\n100");
}

TEST_F(TimelineTest, ClipMethods) {
    // Arguments go in reverse: duplicateMovieClip receives "copy" and depth 10,
    // createEmptyMovieClip receives "made" and 5, and attachMovie receives "ball", "b1" and 20.
    // getNextHighestDepth then answers 21, one above 20.
    m.Run(R"(
        push 2 1 "child"
        getvariable
        push "gotoAndStop"
        callmethod
        pop
        push 10 "copy" 2 "child"
        getvariable
        push "duplicateMovieClip"
        callmethod
        push "_name"
        getmember
        trace
        push 0 "copy"
        getvariable
        push "getDepth"
        callmethod
        trace
        push 5 "made" 2 "_root"
        getvariable
        push "createEmptyMovieClip"
        callmethod
        typeof
        trace
        push 20 "b1" "ball" 3 "this"
        getvariable
        push "attachMovie"
        callmethod
        push "_totalframes"
        getmember
        trace
        push 0 "copy"
        getvariable
        push "removeMovieClip"
        callmethod
        pop
        push "copy"
        getvariable
        typeof
        trace
        push 0 "this"
        getvariable
        push "getNextHighestDepth"
        callmethod
        trace
    )");
    EXPECT_EQ(child->current, 2);
    EXPECT_FALSE(child->playing);
    EXPECT_EQ(m.Traces(), "copy\n10\nmovieclip\n3\nundefined\n21");
    FakeClip* made = m.host.Find(m.host.root, "made");
    ASSERT_NE(made, nullptr);
    // The host's depth for the script-made clip carries kScriptDepthOffset on top of the 5 the
    // script asked for.
    EXPECT_EQ(made->depth, 5 + avm1::kScriptDepthOffset);
}

TEST_F(TimelineTest, AttachMovieRunsTheRegisteredClass) {
    // registerClass ties the "ball" name to Ball, so attachMovie runs Ball on the new clip (speed
    // 3) and gives it the prototype's kind method.
    m.Run(R"(
        function Ball {
            push "this"
            getvariable
            push "speed" 3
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
        push "ball" 2 "Object"
        getvariable
        push "registerClass"
        callmethod
        pop
        push 1 "b" "ball" 3 "this"
        getvariable
        push "attachMovie"
        callmethod
        storeregister 1
        push "speed"
        getmember
        trace
        push 0 r:1
        push "kind"
        callmethod
        trace
    )");
    EXPECT_EQ(m.Traces(), "3\nball");
}

TEST_F(TimelineTest, SwapDepthsBoundsAndHitTest) {
    // other starts at depth 7 and child at depth 1; swapDepths exchanges them.
    FakeClip* other = m.host.NewClip(m.host.root, "other", 7);
    child->props[avm1::kPropX] = 100;
    // With _x at 100 the bounds end at 110. hitTest receives x 105 and y 5, pushed in reverse, and
    // hits; child tested against other does not.
    m.Run(R"(
        push "other"
        getvariable
        push 1 "child"
        getvariable
        push "swapDepths"
        callmethod
        pop
        push 0 "child"
        getvariable
        push "getBounds"
        callmethod
        push "xMax"
        getmember
        trace
        push 5 105 2 "child"
        getvariable
        push "hitTest"
        callmethod
        trace
        push "other"
        getvariable
        push 1 "child"
        getvariable
        push "hitTest"
        callmethod
        trace
    )");
    EXPECT_EQ(child->depth, 7);
    EXPECT_EQ(other->depth, 1);
    EXPECT_EQ(m.Traces(), "110\ntrue\nfalse");
}

TEST_F(TimelineTest, CloneRemoveAndCall) {
    // frameScripts is keyed by frame number alone; the call to child:spin reaches frame 3 and runs
    // this script once.
    m.host.frameScripts[3] = avm1asm::Assemble("push \"frame 3 ran\"\ntrace");
    // clonesprite takes source, name and depth, and the depth is kept as given: 16391 with no
    // offset added.
    m.Run(R"(
        push "child" "twin" 16390
        clonesprite
        push "twin"
        removesprite
        push "child" "again" 16391
        clonesprite
        push "child:spin"
        call
        push "4"
        call
    )");
    EXPECT_EQ(m.host.Find(m.host.root, "twin"), nullptr);
    ASSERT_NE(m.host.Find(m.host.root, "again"), nullptr);
    EXPECT_EQ(m.host.Find(m.host.root, "again")->depth, 16391);
    EXPECT_EQ(child->calledFrames, std::vector<int>{3});
    EXPECT_EQ(m.host.root->calledFrames, std::vector<int>{4});
    EXPECT_EQ(m.Traces(), "frame 3 ran");
}

TEST_F(TimelineTest, ClipEventsAndOnEnterFrame) {
    m.Run(R"(
        push "n" 0
        setvariable
        push "child"
        getvariable
        push "onEnterFrame"
        function - {
            push "_root.n" "_root.n"
            getvariable
            increment
            setvariable
            push "this"
            getvariable
            push "_x" "this"
            getvariable
            push "_x"
            getmember
            push 2
            add2
            setmember
        }
        setmember
    )");
    // Three enter-frame events on child each add 1 to n and 2 to _x, giving 3 and 6. leaf has no
    // handler, so firing on it still returns Ok and changes nothing.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.vm.FireClipEvent(FakeHost::H(child), avm1::ClipEvent::EnterFrame), RunResult::Ok);
    EXPECT_EQ(m.vm.FireClipEvent(FakeHost::H(grandchild), avm1::ClipEvent::EnterFrame), RunResult::Ok);
    EXPECT_EQ(m.vm.ToNumber(m.vm.GetVariable(FakeHost::H(m.host.root), "n")), 3);
    EXPECT_EQ(child->props[avm1::kPropX], 6);
    // A clip-action record runs in the clip's own context.
    m.Run("push \"_name\"\ngetvariable\ntrace\npush \"this\"\ngetvariable\ntrace", child);
    EXPECT_EQ(m.Traces(), "child\n_level0.child");
}

TEST_F(TimelineTest, ForInListsChildClips) {
    // enumerate leaves an undefined marker beneath the names, so the loop traces until it meets
    // undefined; the root yields child and then $version.
    m.Run(R"(
        push "_root"
        enumerate
    next:
        pushduplicate
        push undefined
        equals2
        if done
        trace
        jump next
    done:
    )");
    EXPECT_EQ(m.Traces(), "child\n$version");
}

TEST_F(TimelineTest, RemovedClipReferencesGoDead) {
    // After removeMovieClip, the saved reference reads _x as undefined, and writing _x through it
    // adds no trace.
    m.Run(R"(
        push "keep" "child"
        getvariable
        setvariable
        push 1 "copy" 2 "child"
        getvariable
        push "duplicateMovieClip"
        callmethod
        pop
        push "saved" "copy"
        getvariable
        setvariable
        push 0 "saved"
        getvariable
        push "removeMovieClip"
        callmethod
        pop
        push "saved"
        getvariable
        push "_x"
        getmember
        trace
        push "saved"
        getvariable
        push "_x" 5
        setmember
    )");
    EXPECT_EQ(m.Traces(), "undefined");
}

// --- FSCommand and URLs --------------------------------------------------------------

TEST(Avm1Urls, FSCommandPrefixInAnyCaseNeverNavigates) {
    Machine m(6);
    // An FSCommand: prefix in any letter case turns the rest into the command and the target into
    // its argument, and such calls are never recorded in urls. Without the colon, the text is
    // recorded as an ordinary URL.
    m.Run(R"(
        geturl "FSCommand:quit" ""
        geturl "fscommand:fullscreen" "true"
        push "FsCoMmAnD:allowscale" "false"
        geturl2
        geturl "http://example.org/" "_blank"
        push "page.html" "_self"
        geturl2 post
        push "movie.swf" "_level1"
        geturl2 loadtarget get
        geturl "FSCommand" ""
    )");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"quit", ""}, {"fullscreen", "true"}, {"allowscale", "false"}};
    EXPECT_EQ(m.host.fscommands, expected);
    // Each url entry is url|target|method, where 0 means none, 1 GET and 2 POST, followed by a
    // final T when loadtarget is given.
    const std::vector<std::string> urls = {"http://example.org/|_blank|0", "page.html|_self|2", "movie.swf|_level1|1|T",
                                           "FSCommand||0"};
    EXPECT_EQ(m.host.urls, urls);
}

TEST(Avm1Urls, QuitFromAFunctionAndAClipMethod) {
    Machine m(6);
    m.host.NewClip(m.host.root, "btn", 1);
    // getURL's arguments are pushed in reverse, so the URL comes first and the empty target
    // second.
    m.Run(R"(
        function bye {
            push "FSCommand:quit" ""
            geturl2
        }
        push 0 "bye"
        callfunction
        pop
        push "" "FSCommand:quit" 2 "btn"
        getvariable
        push "getURL"
        callmethod
    )");
    // Both the function's geturl2 and the clip's getURL record a quit command.
    ASSERT_EQ(m.host.fscommands.size(), 2u);
    EXPECT_EQ(m.host.fscommands[1].first, "quit");
}

}  // namespace
