// Operators, conversions, scopes, functions, prototypes and errors, as scripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "script_fixture.h"

namespace {

using avm1::RunResult;
using avm1test::FakeHost;
using avm1test::Case;
using avm1test::Machine;
using avm1test::RunCases;

// Each case runs its script on a fresh machine at the listed version, and its expected text is
// every trace line joined by newlines. push leaves its last value on top, so "push 1 0" then
// divide computes 1 / 0. Version edges shown here: 4 gives 1 and 0 for comparisons and #ERROR# for
// division by zero, 5 brings booleans and NaN, and 7 turns undefined into "undefined" or NaN and
// treats any non-empty text as true.
const Case kOperators[] = {
    {"add converts text to numbers", 4, "push \"3\" \"4\"\nadd\ntrace", "7"},
    {"equals gives 1 before booleans existed", 4, "push 2 2\nequals\ntrace", "1"},
    {"equals gives true from 5", 5, "push 2 2\nequals\ntrace", "true"},
    {"not gives 0 in 4", 4, "push 1\nnot\ntrace", "0"},
    {"divide by zero in 4", 4, "push 1 0\ndivide\ntrace", "#ERROR#"},
    {"divide by zero from 5", 5, "push 1 0\ndivide\ntrace\npush -1 0\ndivide\ntrace\npush 0 0\ndivide\ntrace",
     "Infinity\n-Infinity\nNaN"},
    {"text that is not a number is 0 in 4", 4, "push \"abc\" 1\nadd\ntrace", "1"},
    {"text that is not a number is NaN from 5", 5, "push \"abc\" 1\nadd\ntrace", "NaN"},
    {"undefined is empty text up to 6", 6, "push \"x\" undefined\nadd2\ntrace", "x"},
    {"undefined is undefined from 7", 7, "push \"x\" undefined\nadd2\ntrace", "xundefined"},
    {"undefined is 0 up to 6", 6, "push undefined 1\nadd2\ntrace", "1"},
    {"undefined is NaN from 7", 7, "push undefined 1\nadd2\ntrace", "NaN"},
    {"text is true when its number is up to 6", 6, "push \"abc\"\nnot\ntrace\npush \"2\"\nnot\ntrace", "true\nfalse"},
    {"text is true when not empty from 7", 7, "push \"abc\"\nnot\ntrace\npush \"\"\nnot\ntrace", "false\ntrue"},
    {"add2 joins when either is text", 6, "push 1 \"2\"\nadd2\ntrace\npush 1 2\nadd2\ntrace", "12\n3"},
    {"sum printed with 15 digits", 6, "push 0.1 0.2\nadd2\ntrace", "0.3"},
    {"less2 with NaN is undefined", 6, "push \"a\" 1\nless2\ntrace", "undefined"},
    {"less2 compares text as text", 6, "push \"10\" \"9\"\nless2\ntrace\npush 10 9\nless2\ntrace", "true\nfalse"},
    {"greater", 6, "push 3 2\ngreater\ntrace", "true"},
    {"equals2 null undefined", 6, "push null undefined\nequals2\ntrace", "true"},
    {"equals2 converts", 6, "push \"1\" 1\nequals2\ntrace\npush true 1\nequals2\ntrace", "true\ntrue"},
    {"strictequals does not", 6, "push \"1\" 1\nstrictequals\ntrace", "false"},
    {"NaN is not itself", 6, "push 0 0\ndivide\npushduplicate\nequals2\ntrace", "false"},
    {"modulo keeps the sign", 6, "push 7 3\nmodulo\ntrace\npush -7 3\nmodulo\ntrace", "1\n-1"},
    {"bit actions", 6,
     "push 5 3\nbitand\ntrace\npush 5 3\nbitor\ntrace\npush 5 3\nbitxor\ntrace\npush 1 31\nbitlshift\ntrace\n"
     "push -8 1\nbitrshift\ntrace\npush -1 0\nbiturshift\ntrace\npush 4294967301 0\nbitor\ntrace",
     "1\n7\n6\n-2147483648\n-4\n4294967295\n5"},
    {"increment decrement tointeger", 6, "push 1\nincrement\ntrace\npush 1\ndecrement\ntrace\npush -2.7\ntointeger\ntrace",
     "2\n0\n-2"},
    {"typeof", 6,
     "push 1\ntypeof\ntrace\npush \"s\"\ntypeof\ntrace\npush undefined\ntypeof\ntrace\npush null\ntypeof\ntrace\n"
     "push true\ntypeof\ntrace\npush 0\ninitobject\ntypeof\ntrace\npush \"trace\"\ngetvariable\ntypeof\ntrace\n"
     "push \"_root\"\ngetvariable\ntypeof\ntrace",
     "number\nstring\nundefined\nnull\nboolean\nobject\nfunction\nmovieclip"},
    {"string actions", 6,
     "push \"hello\" 2 3\nstringextract\ntrace\npush \"abc\" \"abd\"\nstringless\ntrace\n"
     "push \"b\" \"a\"\nstringgreater\ntrace\npush \"x\" \"x\"\nstringequals\ntrace\npush \"hi\"\nstringlength\ntrace",
     "ell\ntrue\ntrue\ntrue\n2"},
    {"multibyte string actions", 6,
     "push \"\xC3\xA9\xE2\x82\xAC\"\nmbstringlength\ntrace\npush \"\xC3\xA9\xE2\x82\xAC\"\nstringlength\ntrace\n"
     "push \"a\xE2\x82\xAC" "b\" 2 1\nmbstringextract\ntrace\npush \"\xE2\x82\xAC\"\nmbchartoascii\ntrace\n"
     "push 8364\nmbasciitochar\ntrace\npush \"A\"\nchartoascii\ntrace\npush 66\nasciitochar\ntrace",
     "2\n5\n\xE2\x82\xAC\n8364\n\xE2\x82\xAC\n65\nB"},
    {"huge property index and counts are harmless", 6,
     "push \"\" 1e300\ngetproperty\ntypeof\ntrace\npush 1e300\ninitarray\ntypeof\ntrace", "undefined\nobject"},
    {"stack actions", 6, "push 1 2\nstackswap\ntrace\ntrace\npush 3\npushduplicate\nadd2\ntrace\npush 9\npop\ntrace",
     "1\n2\n6\nundefined"},
    {"tonumber tostring", 6, "push \"0x10\"\ntonumber\ntrace\npush 1.5\ntostring\npush \"!\"\nadd2\ntrace", "16\n1.5!"},
    {"float and double pushes", 6, "push f:0.5 d:3\nadd2\ntrace\npush 1e300 1e300\nmultiply\ntrace", "3.5\nInfinity"},
};

// Worked values from the table: "10" less2 "9" is true because the texts compare character by
// character, but 10 less2 9 is false. 1 shifted left by 31 wraps to -2147483648. -1 shifted right
// unsigned by 0 gives 4294967295, and 4294967301, which is 2^32 + 5, ORs with 0 as 5. -7 modulo 3
// keeps the dividend's sign, giving -1.
TEST(Avm1Operators, PerVersion) { RunCases(std::begin(kOperators), std::end(kOperators)); }

// trace pops the top value, so several pushes trace in reverse. For example, "push r:3 r:9" traces
// r:9 first. Outside a function only registers 0 to 3 exist: the store to register 9 is lost and
// reads back undefined, while register 3 keeps 7. c:5 is past the two-entry pool and reads as
// undefined.
const Case kControl[] = {
    {"jump and if", 6,
     "push 0\nstoreregister 0\npop\nloop:\npush r:0 3\nless2\nnot\nif done\npush r:0\ntrace\npush r:0\nincrement\n"
     "storeregister 0\npop\njump loop\ndone:\npush \"end\"\ntrace",
     "0\n1\n2\nend"},
    {"registers are four at the top level", 6, "push 7\nstoreregister 3\nstoreregister 9\npop\npush r:3 r:9\ntrace\ntrace",
     "undefined\n7"},
    {"constant pool and 16-bit references", 6, "constants \"a\" \"b\"\npush c:1 c16:0 c:5\ntrace\ntrace\ntrace",
     "undefined\na\nb"},
    {"case ignored up to 6", 6, "push \"Foo\" 1\nsetvariable\npush \"FOO\"\ngetvariable\ntrace", "1"},
    {"case kept from 7", 7, "push \"Foo\" 1\nsetvariable\npush \"FOO\"\ngetvariable\ntrace\npush \"Foo\"\ngetvariable\ntrace",
     "undefined\n1"},
    {"wait for frame skips when not loaded", 6, "waitforframe 99 2\npush \"skipped\"\ntrace\npush \"after\"\ntrace",
     "after"},
};

// In "jump and if", register 0 counts 0, 1, 2. The loop exits once not (r0 < 3) is true. In "wait
// for frame", frame 99 is past root's 10 frames, so the next 2 actions, the push and trace of
// "skipped", are passed over.
TEST(Avm1Control, Cases) { RunCases(std::begin(kControl), std::end(kControl)); }

// Inside "with", names the object already has are read and written on it. y, which o lacks, lands
// outside and is read back after the block. In "closures", each makeCounter call has its own n: c
// counts 1 then 2, and a fresh d starts again at 1.
const Case kScopes[] = {
    {"with reads and writes the object's own properties", 6, R"(
        push "o" "x" 1 1
        initobject
        setvariable
        push "o"
        getvariable
        with {
            push "x"
            getvariable
            trace
            push "x" 2
            setvariable
            push "y" 3
            setvariable
        }
        push "o"
        getvariable
        push "x"
        getmember
        trace
        push "y"
        getvariable
        trace
    )", "1\n2\n3"},
    {"function locals stay inside", 6, R"(
        function f {
            push "local" 5
            definelocal
            push "leak" 6
            setvariable
        }
        push 0 "f"
        callfunction
        pop
        push "local"
        getvariable
        trace
        push "leak"
        getvariable
        trace
    )", "undefined\n6"},
    {"closures keep their activation", 6, R"(
        function makeCounter {
            push "n" 0
            definelocal
            function - {
                push "n" "n"
                getvariable
                increment
                setvariable
                push "n"
                getvariable
                return
            }
            return
        }
        push "c" 0 "makeCounter"
        callfunction
        setvariable
        push 0 "c"
        callfunction
        trace
        push 0 "c"
        callfunction
        trace
        push "d" 0 "makeCounter"
        callfunction
        setvariable
        push 0 "d"
        callfunction
        trace
    )", "1\n2\n1"},
    {"parameters and arguments", 6, R"(
        function f a b {
            push "a"
            getvariable
            push "b"
            getvariable
            add2
            trace
            push "arguments"
            getvariable
            push "length"
            getmember
            trace
        }
        push 3 2 1 3 "f"
        callfunction
        pop
    )", "3\n3"},
    {"recursion", 6, R"(
        function fact n {
            push "n"
            getvariable
            push 1
            greater
            if more
            push 1
            return
        more:
            push "n"
            getvariable
            push 1
            subtract
            push 1 "fact"
            callfunction
            push "n"
            getvariable
            multiply
            return
        }
        push 10 1 "fact"
        callfunction
        trace
    )", "3628800"},
    {"function2 registers and preloads", 7, R"(
        function2 f regs 6 flags preloadthis preloadarguments preloadroot preloadglobal r:5=x {
            push r:5
            trace
            push r:2
            push "length"
            getmember
            trace
            push r:3
            trace
            push r:4
            push "Math"
            getmember
            typeof
            trace
            push "arguments"
            getvariable
            trace
        }
        push "hi" 1 "f"
        callfunction
        pop
    )", "hi\n1\n_level0\nobject\nundefined"},
    {"function2 parameter without register is a local", 7, R"(
        function2 f regs 2 flags 0 a {
            push "a"
            getvariable
            trace
        }
        push 4 1 "f"
        callfunction
        pop
    )", "4"},
    {"this in a method", 6, R"(
        push "o" "v" 42 1
        initobject
        setvariable
        push "o"
        getvariable
        push "get"
        function - {
            push "this"
            getvariable
            push "v"
            getmember
            return
        }
        setmember
        push 0 "o"
        getvariable
        push "get"
        callmethod
        trace
    )", "42"},
    {"delete and delete2", 6, R"(
        push "o" "a" 1 1
        initobject
        setvariable
        push "o"
        getvariable
        push "a"
        delete
        trace
        push "o"
        getvariable
        push "a"
        getmember
        trace
        push "g" 1
        setvariable
        push "g"
        delete2
        trace
        push "g"
        getvariable
        trace
    )", "true\nundefined\ntrue\nundefined"},
    {"enumerate lists newest first", 6, R"(
        push "o" "a" 1 "b" 2 2
        initobject
        setvariable
        push "o"
        enumerate
    next:
        pushduplicate
        push undefined
        equals2
        if done
        trace
        jump next
    done:
        pop
    )", "b\na"},
    {"dot paths in variable names", 6, R"(
        push "o" "inner" "v" 9 1
        initobject
        push 1
        initobject
        setvariable
        push "o.inner.v"
        getvariable
        trace
        push "o.inner.w" 3
        setvariable
        push "o"
        getvariable
        push "inner"
        getmember
        push "w"
        getmember
        trace
    )", "9\n3"},
};

// Argument order: "push 3 2 1 3 "f"" passes a count of 3 and arguments 1, 2, 3, so a + b is 3.
// function2 with the four preload flags fills registers 1 to 4 in flag order, which puts _root in
// r:3 and _global, which has Math, in r:4. Its arguments are then not visible as a variable.
// enumerate pushes undefined under the names, and the loop stops on it.
TEST(Avm1Scopes, Cases) { RunCases(std::begin(kScopes), std::end(kScopes)); }

// Constructors, prototypes and class operators. In "extends and super", B's constructor passes n *
// 10 to A, so b.n is 40, and B's name method appends "B" to A's, giving "AB". castop gives the
// object when it is an instance of the interface, and null otherwise.
const Case kObjects[] = {
    {"constructor and prototype method", 6, R"(
        function Point x {
            push "this"
            getvariable
            push "x" "x"
            getvariable
            setmember
        }
        push "Point"
        getvariable
        push "prototype"
        getmember
        push "twice"
        function - {
            push "this"
            getvariable
            push "x"
            getmember
            push 2
            multiply
            return
        }
        setmember
        push "p" 21 1 "Point"
        newobject
        setvariable
        push 0 "p"
        getvariable
        push "twice"
        callmethod
        trace
        push "p"
        getvariable
        push "Point"
        getvariable
        instanceof
        trace
        push "p"
        getvariable
        push "__proto__"
        getmember
        push "Point"
        getvariable
        push "prototype"
        getmember
        strictequals
        trace
    )", "42\ntrue\ntrue"},
    {"__proto__ can be set", 6, R"(
        push "base" "k" "inherited" 1
        initobject
        setvariable
        push "o" 0
        initobject
        setvariable
        push "o"
        getvariable
        push "__proto__" "base"
        getvariable
        setmember
        push "o"
        getvariable
        push "k"
        getmember
        trace
        push 0 "o"
        getvariable
        push "toString"
        callmethod
        trace
    )", "inherited\n[object Object]"},
    {"extends and super", 7, R"(
        function A n {
            push "this"
            getvariable
            push "n" "n"
            getvariable
            setmember
        }
        push "A"
        getvariable
        push "prototype"
        getmember
        push "name"
        function - {
            push "A"
            return
        }
        setmember
        function B n {
            push "n"
            getvariable
            push 10
            multiply
            push 1 "super"
            getvariable
            push undefined
            callmethod
            pop
        }
        push "B"
        getvariable
        push "A"
        getvariable
        extends
        push "B"
        getvariable
        push "prototype"
        getmember
        push "name"
        function - {
            push 0 "super"
            getvariable
            push "name"
            callmethod
            push "B"
            add2
            return
        }
        setmember
        push "b" 4 1 "B"
        newobject
        setvariable
        push "b"
        getvariable
        push "n"
        getmember
        trace
        push 0 "b"
        getvariable
        push "name"
        callmethod
        trace
        push "b"
        getvariable
        push "A"
        getvariable
        instanceof
        trace
    )", "40\nAB\ntrue"},
    {"implements and cast", 7, R"(
        function I {
        }
        function C {
        }
        push "I"
        getvariable
        push 1 "C"
        getvariable
        implementsop
        push "c" 0 "C"
        newobject
        setvariable
        push "c"
        getvariable
        push "I"
        getvariable
        instanceof
        trace
        push "I"
        getvariable
        push "c"
        getvariable
        castop
        typeof
        trace
        push "C"
        getvariable
        push 0
        initobject
        castop
        trace
    )", "true\nobject\nnull"},
    {"arrays through members", 6, R"(
        push 3 2 1 3
        initarray
        storeregister 1
        push "length"
        getmember
        trace
        push r:1 1
        getmember
        trace
        push r:1 "5" "x"
        setmember
        push r:1
        push "length"
        getmember
        trace
        push r:1
        tostring
        trace
    )", "3\n2\n6\n1,2,3,,,x"},
    {"addProperty getter and setter", 6, R"(
        push "o" 0
        initobject
        setvariable
        function2 - regs 0 flags 0 {
            push 7
            return
        }
        storeregister 1
        pop
        function2 - regs 2 flags 0 r:1=v {
            push "seen" r:1
            setvariable
        }
        storeregister 2
        pop
        push r:2 r:1 "p" 3 "o"
        getvariable
        push "addProperty"
        callmethod
        pop
        push "o"
        getvariable
        push "p"
        getmember
        trace
        push "o"
        getvariable
        push "p" 5
        setmember
        push "seen"
        getvariable
        trace
    )", "7\n5"},
};

// In "arrays", setting index "5" on three elements raises length to 6, and the two holes print as
// empty fields in "1,2,3,,,x". addProperty takes its arguments in pushed order: setter, getter,
// name, then the count 3. Reading p calls the getter, and writing 5 calls the setter, which stores
// "seen".
TEST(Avm1Objects, Cases) { RunCases(std::begin(kObjects), std::end(kObjects)); }

// The handler's target is either a variable name ("try e") or a register ("try r:2"). finally runs
// after catch, and after the try body when it returns. A try with only finally runs it and then
// passes the throw to the enclosing try's catch.
const Case kErrors[] = {
    {"throw caught into a variable, finally runs", 7, R"(
        try e {
            push "before"
            trace
            push "boom"
            throw
            push "not here"
            trace
        } catch {
            push "e"
            getvariable
            trace
        } finally {
            push "finally"
            trace
        }
        push "after"
        trace
    )", "before\nboom\nfinally\nafter"},
    {"throw crosses a function, caught in a register", 7, R"(
        function f {
            push 5
            throw
        }
        try r:2 {
            push 0 "f"
            callfunction
            pop
        } catch {
            push r:2
            trace
        }
    )", "5"},
    {"finally without catch passes the throw on", 7, R"(
        try x {
            try y {
                push "inner"
                throw
            } finally {
                push "cleanup"
                trace
            }
        } catch {
            push "x"
            getvariable
            trace
        }
    )", "cleanup\ninner"},
    {"return inside try runs finally", 7, R"(
        function f {
            try e {
                push 1
                return
            } finally {
                push "fin"
                trace
            }
        }
        push 0 "f"
        callfunction
        trace
    )", "fin\n1"},
};

// "return inside try" shows the order: "fin" is traced inside f before the caller traces the
// returned 1.
TEST(Avm1Errors, TryAndThrow) { RunCases(std::begin(kErrors), std::end(kErrors)); }

// An uncaught throw ends its own run with Thrown, so "b" is never traced. The next Run on the same
// machine starts normally.
TEST(Avm1Errors, UncaughtThrowEndsOnlyThatBlock) {
    Machine m(7);
    EXPECT_EQ(m.Run("push \"a\"\ntrace\npush 1\nthrow\npush \"b\"\ntrace"), RunResult::Thrown);
    EXPECT_EQ(m.Run("push \"next\"\ntrace"), RunResult::Ok);
    EXPECT_EQ(m.Traces(), "a\nnext");
}

// An action budget of 5000 turns an endless jump into BudgetExceeded instead of a hang.
TEST(Avm1Limits, EndlessLoopStopsAtTheBudgetAndTheMovieGoesOn) {
    avm1::Options o;
    o.actionBudget = 5000;
    Machine m(6, o);
    EXPECT_EQ(m.Run("push \"start\"\ntrace\nloop:\njump loop"), RunResult::BudgetExceeded);
    // The count may run one action past the budget.
    EXPECT_LE(m.vm.ActionsExecuted(), 5001u);
    // A later run starts its own count and is not charged for the loop.
    EXPECT_EQ(m.Run("push \"next frame\"\ntrace"), RunResult::Ok);
    EXPECT_EQ(m.Traces(), "start\nnext frame");
}

// Running out of budget passes neither through catch nor through finally: no trace appears at all.
TEST(Avm1Limits, BudgetCannotBeCaught) {
    avm1::Options o;
    o.actionBudget = 1000;
    Machine m(7, o);
    EXPECT_EQ(m.Run("try e {\nloop:\njump loop\n} catch {\npush \"caught\"\ntrace\n} finally {\npush \"fin\"\ntrace\n}"),
              RunResult::BudgetExceeded);
    EXPECT_EQ(m.Traces(), "");
}

// With a limit of 64, depth is incremented before each nested call. The 60..64 window allows a few
// levels to be used outside the counted calls.
TEST(Avm1Limits, EndlessRecursionStopsAtTheLimit) {
    avm1::Options o;
    o.maxRecursion = 64;
    Machine m(6, o);
    EXPECT_EQ(m.Run(R"(
        function f {
            push "depth" "depth"
            getvariable
            increment
            setvariable
            push 0 "f"
            callfunction
        }
        push "depth" 0
        setvariable
        push 0 "f"
        callfunction
        push "not reached"
        trace
    )"), RunResult::RecursionLimit);
    // RecursionLimit ends the whole run, not just the innermost call, so the trace after the first
    // call never happens.
    EXPECT_EQ(m.Traces(), "");
    const double depth = m.vm.ToNumber(m.vm.GetVariable(FakeHost::H(m.host.root), "depth"));
    EXPECT_GE(depth, 60);
    EXPECT_LE(depth, 64);
    // The same machine must still run scripts after hitting the limit.
    EXPECT_EQ(m.Run("push \"fine\"\ntrace"), RunResult::Ok);
}

// Every way a script nests ends at the default limit with the machine's error, and the
// real stack holds out until then: this runs in the sanitizer build too, where each
// level costs several times the stack it does in the shipped build.
TEST(Avm1Limits, DeepRecursionEndsInTheMachinesErrorInEveryBuild) {
    // count adds one to n on each entry. makeO creates the object o and sets n to 0 before every
    // route.
    const std::string count = "push \"n\" \"n\"\ngetvariable\nincrement\nsetvariable\n";
    const std::string makeO = "push \"o\" 0\ninitobject\nsetvariable\npush \"n\" 0\nsetvariable\n";
    const std::string after = "push \"not reached\"\ntrace\n";
    // Six routes into nesting: plain call, method call, new, valueOf inside add2, a getter, and
    // Function.call. Each must stop with the machine's error, not a native stack overflow.
    const struct {
        const char* name;
        std::string source;
    } cases[] = {
        {"a function calls itself",
         makeO + "function f {\n" + count + "push 0 \"f\"\ncallfunction\n}\npush 0 \"f\"\ncallfunction\n" + after},
        {"a method calls itself",
         makeO + "push \"o\"\ngetvariable\npush \"m\"\nfunction - {\n" + count +
             "push 0 \"o\"\ngetvariable\npush \"m\"\ncallmethod\n}\nsetmember\npush 0 \"o\"\ngetvariable\npush \"m\"\ncallmethod\n" +
             after},
        {"a constructor constructs itself",
         makeO + "function F {\n" + count + "push 0 \"F\"\nnewobject\npop\n}\npush 0 \"F\"\nnewobject\npop\n" + after},
        {"valueOf adds to itself",
         makeO + "push \"o\"\ngetvariable\npush \"valueOf\"\nfunction - {\n" + count +
             "push \"this\"\ngetvariable\npush 1\nadd2\nreturn\n}\nsetmember\npush \"o\"\ngetvariable\npush 1\nadd2\npop\n" + after},
        {"a getter reads itself",
         makeO + "function - {\n" + count +
             "push \"this\"\ngetvariable\npush \"p\"\ngetmember\nreturn\n}\nstoreregister 1\npop\n"
             "push null r:1 \"p\" 3 \"o\"\ngetvariable\npush \"addProperty\"\ncallmethod\npop\n"
             "push \"o\"\ngetvariable\npush \"p\"\ngetmember\npop\n" + after},
        {"through Function.call",
         makeO + "function f {\n" + count +
             "push 0 \"f\"\ngetvariable\npush \"call\"\ncallmethod\n}\npush 0 \"f\"\ncallfunction\n" + after},
    };
    // The default limit, read from a fresh Options.
    const int limit = avm1::Options{}.maxRecursion;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m(6);
        EXPECT_EQ(m.Run(c.source), RunResult::RecursionLimit);
        EXPECT_EQ(m.Traces(), "");
        const double depth = m.vm.ToNumber(m.vm.GetVariable(FakeHost::H(m.host.root), "n"));
        // The lower bound still accepts a route that reaches only about half the limit, such as
        // one spending two nesting levels per script call. A much lower cutoff from elsewhere
        // would fail it.
        EXPECT_GE(depth, limit / 2 - 2) << "the limit is the machine's, not a lower one";
        EXPECT_LE(depth, limit);
        EXPECT_EQ(m.Run("push \"fine\"\ntrace"), RunResult::Ok);
    }
}

// What one nested call costs of the real stack: at the limit it must fit a 1 MB thread
// stack in the shipped build (hosts of the control give their window thread no more);
// sanitizer builds run with 8 MB.
std::uintptr_t g_probeShallow = 0, g_probeDeep = 0;
// Set by the probe native: the first call writes g_probeShallow and later calls write g_probeDeep.
int g_probeCalls = 0;

// The script calls probe once at the top level, then again at the bottom of 200 nested calls of f.
// The distance between the two stack addresses, divided by 200, is the native stack per script
// call. The test requires the deep address to be lower.
TEST(Avm1Limits, NestedCallsFitTheStackAtTheLimit) {
    Machine m(6);
    g_probeCalls = 0;
    // probe is defined as a native method on the global object, so callfunction finds it by name.
    m.vm.DefineMethod(m.vm.Global(), "probe", [](avm1::NativeCall&) -> avm1::Value {
        // volatile keeps the local in memory, so its address is a real stack slot.
        volatile char here = 0;
        const auto at = reinterpret_cast<std::uintptr_t>(&here);
        (++g_probeCalls == 1 ? g_probeShallow : g_probeDeep) = at;
        return avm1::Value();
    });
    // Must equal the 200 pushed as f's argument in the script.
    constexpr int kLevels = 200;
    EXPECT_EQ(m.Run(R"(
        function f n {
            push "n"
            getvariable
            push 0
            equals2
            not
            if more
            push 0 "probe"
            callfunction
            return
        more:
            push "n"
            getvariable
            decrement
            push 1 "f"
            callfunction
            pop
        }
        push 0 "probe"
        callfunction
        pop
        push 200 1 "f"
        callfunction
        pop
    )"), RunResult::Ok);
    ASSERT_EQ(g_probeCalls, 2);
    ASSERT_GT(g_probeShallow, g_probeDeep);
    // For example, addresses 400000 bytes apart give 2000 bytes per level.
    const double perLevel = static_cast<double>(g_probeShallow - g_probeDeep) / kLevels;
    // Scaled to the default limit, this is the stack a script would need at its deepest.
    const double atLimit = perLevel * avm1::Options{}.maxRecursion;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer builds, detected through GCC's macro or Clang's __has_feature, are allowed
    // 6 MB. Every other build must fit in 1 MB.
    constexpr double kStack = 6.0 * 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr double kStack = 6.0 * 1024 * 1024;
#else
    constexpr double kStack = 1024.0 * 1024;
#endif
#else
    constexpr double kStack = 1024.0 * 1024;
#endif
    EXPECT_LT(atLimit, kStack) << perLevel << " bytes a level";
    // Printed even when the check passes, so the figures show up in the test log.
    std::printf("stack per nested call: %.0f bytes; at the limit %.0f KB\n", perLevel, atLimit / 1024);
}

// Two kinds of runaway growth. s doubles each turn, so after n turns it holds 2^n characters. The
// second loop keeps making arrays after one asked for 1000000000 elements. Both must end as
// BudgetExceeded rather than growing without end.
TEST(Avm1Limits, RunawayTextStopsTheScript) {
    Machine m(6);
    EXPECT_EQ(m.Run(R"(
        push "s" "x"
        setvariable
    loop:
        push "s" "s"
        getvariable
        push "s"
        getvariable
        add2
        setvariable
        jump loop
    )"), RunResult::BudgetExceeded);
    EXPECT_EQ(m.Run(R"(
        push 1000000000 1 "Array"
        newobject
        pop
    loop:
        push 1000000 1 "Array"
        newobject
        pop
        jump loop
    )"), RunResult::BudgetExceeded);
    // The machine still works after both runaway runs, and neither left a trace.
    EXPECT_EQ(m.Run("push \"still running\"\ntrace"), RunResult::Ok);
    EXPECT_EQ(m.Traces(), "still running");
}

// Builds bytes directly, since the nesting is the point of the test.
TEST(Avm1Limits, DeeplyNestedBlocksAreBounded) {
    // 2000 with blocks inside one another, each holding the rest of the script.
    std::vector<std::uint8_t> bytes = {0x00};
    // Each turn wraps the bytes built so far in a 5-byte record header whose 16-bit size, low byte
    // first, holds the inner length. 2000 wraps give 10001 bytes, under the 60000 cut that keeps
    // every size within 16 bits.
    for (int i = 0; i < 2000; ++i) {
        const auto size = static_cast<std::uint16_t>(bytes.size());
        std::vector<std::uint8_t> outer = {0x94, 0x02, 0x00, static_cast<std::uint8_t>(size & 0xFF), static_cast<std::uint8_t>(size >> 8)};
        outer.insert(outer.end(), bytes.begin(), bytes.end());
        bytes.swap(outer);
        if (bytes.size() > 60000) break;
    }
    Machine m(6);
    // 2000 levels of nesting must end as RecursionLimit.
    EXPECT_EQ(m.vm.RunActions(FakeHost::H(m.host.root), bytes, 6), RunResult::RecursionLimit);
}

// Each case first traces "ok", then hits a bad record written as raw bytes; "noend" leaves off the
// end marker. The run must stop as Malformed with only "ok" traced, and the machine must then run
// a fresh script.
TEST(Avm1Limits, MalformedRecordsEndTheScript) {
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"record longer than the block", "push \"ok\"\ntrace\nnoend\nraw 0x96 0x10 0x00 0x00"},
        {"length field cut off", "push \"ok\"\ntrace\nnoend\nraw 0x96 0x10"},
        {"string without its end", "push \"ok\"\ntrace\nraw 0x96 0x03 0x00 0x00 0x41 0x42"},
        {"unknown push type", "push \"ok\"\ntrace\nraw 0x96 0x02 0x00 0x0F 0x00"},
        {"register past the record", "push \"ok\"\ntrace\nraw 0x96 0x01 0x00 0x04"},
        {"function body past the end", "push \"ok\"\ntrace\nraw 0x9B 0x05 0x00 0x00 0x00 0x00 0xFF 0x00"},
        {"with block past the end", "push \"ok\"\ntrace\npush 0\ninitobject\nraw 0x94 0x02 0x00 0xFF 0x00"},
        {"try sizes past the end", "push \"ok\"\ntrace\nraw 0x8F 0x08 0x00 0x00 0x10 0x00 0x00 0x00 0x00 0x00 0x00"},
        {"constant pool count too high", "push \"ok\"\ntrace\nraw 0x88 0x03 0x00 0x09 0x00 0x00"},
    };
    // A fresh version-7 machine per case, so no case sees another's leftovers.
    for (const auto& c : cases) {
        Machine m(7);
        EXPECT_EQ(m.Run(c.source), RunResult::Malformed) << c.name;
        EXPECT_EQ(m.Traces(), "ok") << c.name;
        EXPECT_EQ(m.Run("push \"again\"\ntrace"), RunResult::Ok) << c.name;
    }
}

// A jump far past either end of the block quietly ends it as Ok, and "b" is never traced by either
// run.
TEST(Avm1Limits, JumpOutsideTheBlockEndsIt) {
    Machine m(6);
    EXPECT_EQ(m.Run("push \"a\"\ntrace\njump 1000\npush \"b\"\ntrace"), RunResult::Ok);
    EXPECT_EQ(m.Run("jump -2000\npush \"b\"\ntrace"), RunResult::Ok);
    EXPECT_EQ(m.Traces(), "a");
}

// Each run makes two objects that point at each other, plus a function object. Once the run ends,
// no register still holds them.
TEST(Avm1Memory, CyclesAreCollected) {
    Machine m(6);
    const std::string cycle = R"(
        push 0
        initobject
        storeregister 1
        pop
        push 0
        initobject
        storeregister 2
        pop
        push r:1 "other" r:2
        setmember
        push r:2 "other" r:1
        setmember
        function - {
        }
        pop
    )";
    m.Run(cycle);
    // The first run and collection leave only objects that outlive a run, so settled is the
    // baseline.
    m.vm.CollectGarbage();
    const std::size_t settled = m.vm.ObjectCount();
    for (int i = 0; i < 50; ++i) m.Run(cycle);
    // 50 runs of at least 3 objects each should add well over 100 while uncollected.
    EXPECT_GT(m.vm.ObjectCount(), settled + 100);
    m.vm.CollectGarbage();
    // Collection must bring the count back to exactly the baseline, freeing the cycles too.
    EXPECT_EQ(m.vm.ObjectCount(), settled);
}

}  // namespace
