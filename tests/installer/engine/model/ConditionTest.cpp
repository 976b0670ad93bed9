#include "installer/engine/model/Condition.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConditionTest, Grammar) {
    VariableTable vars;
    vars.set("ONE", "1");
    vars.set("ZERO", "0");
    vars.set("OPEN", "(");
    vars.set("EMPTY", "");
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"", 1},
        {"[ONE]==1", 1},
        {"[ZERO]==1", 0},
        {"[MISSING]==1", 0},
        {"[MISSING]", 0},
        {"1;0", 1},
        {"0;0", 0},
        {"1,0", 0},
        {"1,1,7", 1},
        {"(1;0),1", 1},
        {"2", 1},
        {"0", 0},
        {" \t1 \t== \t1 \t", 1},
        {" ", -1},
        {"1;x", -1},
        {"0,x", -1}, // every operand is read: no short cut past the malformed one
        {"(2)==(3)", 1},
        {"2==3", 0},
        {"2!=3", 1},
        {"3!=3", 0},
        {"[ONE]=1", -1},
        {"1!2", -1},
        {"1==", -1},
        {"1== x", -1},
        {"word", -1},
        {"-1", -1},
        {"1 and more words", 1},
        {"(1", 1},    // a missing ")" is accepted
        {"((0)", 0},  // ... at any depth
        {"(0);1", 1}, // separators after a parenthesis
        {"()", -1},
        {"[OPEN]", -1},
        {"[EMPTY]", -1},
        {"[ZERO][ONE]==1", 1}, // the expanded "01" reads as 1
        {"4294967296==0", 1},  // 32-bit wrap
        {"4294967297==1", 1},
        {"2147483648==2147483648", 1},
        {"00==0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(evaluateCondition(vars, c.text), c.result);
    }
    EXPECT_EQ(evaluateCondition(vars, nullptr), 1);
}

TEST(ConditionTest, DeepNestingAndLongTextsStayBounded) {
    VariableTable vars;
    vars.set("X", std::string(200, '(').c_str());
    // Expanded past 511 characters: the rest is cut, the parentheses never close.
    EXPECT_EQ(evaluateCondition(vars, ("[X][X][X]" + std::string(10, '1')).c_str()), -1);
    EXPECT_EQ(evaluateCondition(vars, (std::string(500, '(') + "1").c_str()), 1);
    EXPECT_EQ(evaluateCondition(vars, (std::string(510, ' ') + "0").c_str()), 0);
    EXPECT_EQ(evaluateCondition(vars, (std::string(511, ' ') + "1").c_str()), -1);
}

} // namespace
