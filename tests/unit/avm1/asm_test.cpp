/*
 * Checks that avm1asm::Assemble turns source text into exactly the expected action bytes. The
 * cases cover every push value type, branch offsets, nested block sizes, try blocks, and the line
 * number carried by AsmError. Sources ending in "noend" produce no closing zero byte, while the
 * branch test ends with one.
 */
#include <gtest/gtest.h>

#include "assembler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Avm1Asm, PushEncodesEveryType) {
    const Bytes b = avm1asm::Assemble("push \"a\" null undefined r:3 true -2 c:1 c:300 f:1 d:2\nnoend");
    // The length counts the operand bytes after the three-byte header: 3 + 2 + 2 + 2 + 5 + 2 + 3 +
    // 5 + 9 = 33.
    const Bytes expected = {0x96, 33, 0,                 // Push, 33 bytes
                            0, 'a', 0,                   // string
                            2, 3,                        // null, undefined
                            4, 3,                        // register 3
                            5, 1,                        // true
                            7, 0xFE, 0xFF, 0xFF, 0xFF,   // integer -2
                            8, 1,                        // constant 1
                            9, 0x2C, 0x01,               // constant 300
                            1, 0x00, 0x00, 0x80, 0x3F,   // float 1.0
                            6, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00};  // double 2.0, high half first
    EXPECT_EQ(b, expected);
}

TEST(Avm1Asm, BranchesAndBlocks) {
    // Offsets count from the end of the branch instruction. The if ends at byte 6 and top is at 0,
    // giving -6; the jump ends at byte 23 and out sits at 29, giving +6.
    const Bytes b = avm1asm::Assemble(R"(
        top:
        play
        if top
        function f a {
            stop
        }
        jump out
        with {
            pop
        }
        out:
    )");
    const Bytes expected = {
        0x06,                                     // play
        0x9D, 2, 0, 0xFA, 0xFF,                   // if -6
        0x9B, 8, 0, 'f', 0, 1, 0, 'a', 0, 1, 0,   // function f(a), body 1
        0x07,                                     // stop
        0x99, 2, 0, 6, 0,                         // jump +6
        0x94, 2, 0, 1, 0,                         // with, body 1
        0x17,                                     // pop
        0x00};
    EXPECT_EQ(b, expected);
}

TEST(Avm1Asm, TryBlockSizesAndFlags) {
    const Bytes b = avm1asm::Assemble("try r:2 {\npop\n} catch {\npop\npop\n} finally {\nstop\n}\nnoend");
    const Bytes expected = {0x8F, 8, 0, 0x07, 1, 0, 2, 0, 1, 0, 2, 0x17, 0x17, 0x17, 0x07};
    EXPECT_EQ(b, expected);
}

TEST(Avm1Asm, ErrorsNameTheLine) {
    const struct {
        const char* source;
        int line;
    } cases[] = {
        {"play\nfrobnicate", 2},
        {"jump nowhere", 1},
        {"push \"open", 1},
        {"function f {\nplay", 1},
        {"play\n}", 2},
        {"push r:999", 1},
        {"stop 3", 1},
    };
    // Every source must throw AsmError; an unclosed block is reported at the line where it opens.
    for (const auto& c : cases) {
        try {
            avm1asm::Assemble(c.source);
            ADD_FAILURE() << "no error for: " << c.source;
        } catch (const avm1asm::AsmError& e) {
            EXPECT_EQ(e.line(), c.line) << c.source << ": " << e.what();
        }
    }
}

}  // namespace
