// The level text and the after-sequence list compiled into the game: the fallback when
// assets/ cannot be found or read. A test keeps these equal to assets/levels.txt and
// assets/after_sequence.txt; edit those files and paste them here.
#include "content/LevelAssets.h"

namespace tints::content {

std::string_view BuiltinLevelText() {
    static constexpr std::string_view kText = R"LEVELS(Tints level text. Blocks are separated by the hash sign: a label, then the rows of
a level, then the next label, and so on; a level's rows are separated by "/", the
tokens of a row by ";". Spaces, line breaks and the letter x are ignored inside a
level. See docs/levels.md for the tokens.

Level 1: hold to twist past side blocks, let go to pass centre blocks
#
r1/
r1/
r1;2/
r1/
r1;1/
r1/
r1;2/
r1;1/
r1;c4/
r1/
r1;a/
r1;cm3/
r1;2/
r1;1/
f1
#
Level 2: a ramp over a gap, a trampoline row with coins
#
r1/
r1/
r1;s1/
g1/
r1/
r1;2/
r1;1/
r1/
t2c/
r1;cw2/
r1;a/
r1;2/
r1;1/
r1;c5/
f1
#
Level 3: split lanes (do not twist) and centre roads (keep twisting)
#
r1/
r1/
r2/
r2-1/
r1;2/
r1-3/
r3/
r3-1;c3,80/
r1;1/
r1-2/
r2;c6/
r2-1/
r1;a/
r3/
r3-1/
r1;2/
f1
#
Level 4: trampolines on the lanes, a long jump with a landing ramp, arch pairs
#
r1/
r1/
r1;1e;2l/
r1/
t3-2c/
r1;a2/
r1;s1,1/
g1,1.5/
r1;c4/
r1;2e;1l/
r1;a/
t2-2c/
t2-2/
r1;cw1/
r1;a2/
r1;1/
f1
#
Level 5: blocks that appear, narrow lanes, a bridge, a narrow centre road
#
r1/
r1/
r1;m1/
r1/
r1;m2/
r6/
b1/
b1;c4/
r1/
r7/
r7-1/
r1;m1e;m2l/
r1;cz2/
r4;a/
r5;2/
r8;1/
f1
#
Level 6: everything at once
#
r1/
r1,1.5/
r1;s2/
g1/
r1,0.5/
r1-2,1.5;c6,30/
r2-3/
r3;cm4/
r3-1;2l/
t1c/
t2c/
r1;a;2l/
r1;s3/
g1,0.5/
x r4-4;1;cd2,80/
r1;m2/
r8-1;a2/
r1;3/
f1
#
)LEVELS";
    return kText;
}

std::string_view BuiltinAfterSequence() {
    static constexpr std::string_view kText = R"LEVELS(3,4,5,6)LEVELS";
    return kText;
}

}  // namespace tints::content
