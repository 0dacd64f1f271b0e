/*
 * Checks how the locale variables settle the answers of chineseDisplayPresent and
 * localeEncodingIsBig5, how a forced answer takes their place, and what callVideoBios does to the
 * registers under either answer. The environment and the forced answer belong to the whole
 * process, so the tests have to tidy up after themselves. The two locale tests hold a
 * LocaleVariables object, which sets the environment and drops a forced answer; the register test
 * forces the answer row by row and drops it at the end.
 */
#include "platform/locale.h"
#include "support/display_presence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace ctlx {
namespace {

// Sets LC_ALL, LC_CTYPE and LANG for one case (nullptr: unset) and puts the old values back.
class LocaleVariables {
public:
    LocaleVariables(const char* lcAll, const char* lcCtype, const char* lang)
    {
        // The old values must be read before the first set call below, or the destructor would
        // restore the test's own values.
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // The text is copied because a pointer from getenv may go stale once the variable
            // changes. nullopt keeps an unset variable apart from one that is set but empty.
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        set("LC_ALL", lcAll);
        set("LC_CTYPE", lcCtype);
        set("LANG", lang);
        // While an answer is forced the locale has no say, so one left by an earlier test would
        // hide the variables just set.
        pretendChineseDisplay(std::nullopt);
    }
    // Relies on saved[i] belonging to names[i], the order in which the constructor filled it. The
    // forced answer is not put back.
    ~LocaleVariables()
    {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
        }
    }
    LocaleVariables(const LocaleVariables&) = delete;
    LocaleVariables& operator=(const LocaleVariables&) = delete;

private:
    // Null removes the variable, while "" sets it to an empty value; the cases with an empty
    // LC_ALL need that difference.
    static void set(const char* name, const char* value)
    {
        if (value) {
            // The 1 lets setenv replace a value that is already there; with 0 the old one would
            // stay.
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    static constexpr const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved;
};

// One environment and the two answers expected from it. For {"", "zh_TW.BIG5", "C"} the empty
// LC_ALL is passed over, LC_CTYPE decides before LANG is looked at, and both answers are true.
struct LocaleCase {
    const char* label;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool present;
    bool big5;
};

TEST(ChineseDisplayPresent, FollowsTheLocaleThatDecides)
{
    // clang-format off
    const std::vector<LocaleCase> cases{
        {"Taiwan UTF-8",                 nullptr,      nullptr,       "zh_TW.UTF-8",  true,  false},
        {"Taiwan Big5",                  nullptr,      nullptr,       "zh_TW.BIG5",   true,  true},
        {"Taiwan Big5 mixed case",       nullptr,      nullptr,       "zh_TW.Big5",   true,  true},
        {"Hong Kong Big5",               nullptr,      nullptr,       "zh_HK.Big5",   true,  true},
        {"Hong Kong HKSCS",              nullptr,      nullptr,       "zh_HK.big5-hkscs", true, true},
        {"Taiwan without codeset",       nullptr,      nullptr,       "zh_TW",        true,  false},
        {"Taiwan with modifier",         nullptr,      nullptr,       "zh_TW.UTF-8@x", true, false},
        {"mainland China absent",        nullptr,      nullptr,       "zh_CN.UTF-8",  false, false},
        {"English absent",               nullptr,      nullptr,       "en_US.UTF-8",  false, false},
        {"C absent",                     nullptr,      nullptr,       "C",            false, false},
        {"nothing set",                  nullptr,      nullptr,       nullptr,        false, false},
        {"LC_ALL over LANG",             "en_US.UTF-8", nullptr,      "zh_TW.BIG5",   false, false},
        {"LC_ALL over LC_CTYPE",         "zh_HK.BIG5", "C",           nullptr,        true,  true},
        {"LC_CTYPE over LANG",           nullptr,      "zh_TW.UTF-8", "C",            true,  false},
        {"LC_CTYPE over LANG, absent",   nullptr,      "C",           "zh_TW.BIG5",   false, false},
        {"empty LC_ALL skipped",         "",           "zh_TW.BIG5",  "C",            true,  true},
        {"empty LC_ALL and LC_CTYPE",    "",           "",            "zh_HK.UTF-8",  true,  false},
        {"a longer territory is another", nullptr,     nullptr,       "zh_TWX",       false, false},
    };
    // clang-format on
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row and destroyed at the end of the pass, so no row sees the
        // variables of the one before.
        const LocaleVariables variables(c.lcAll, c.lcCtype, c.lang);
        EXPECT_EQ(chineseDisplayPresent(), c.present);
        EXPECT_EQ(localeEncodingIsBig5(), c.big5);
    }
}

TEST(OverrideChineseDisplay, DecidesWithoutTheEnvironment)
{
    // LANG "C" by itself gives false, so the true below can come only from the forced answer.
    const LocaleVariables variables(nullptr, nullptr, "C");
    pretendChineseDisplay(true);
    EXPECT_TRUE(chineseDisplayPresent());
    pretendChineseDisplay(false);
    EXPECT_FALSE(chineseDisplayPresent());
    pretendChineseDisplay(std::nullopt);
    EXPECT_FALSE(chineseDisplayPresent());
}

// callVideoBios changes the registers in place. With the display present, AX 9100h becomes 0091h,
// and a call with AH 80h sets bit 15 of DX whatever AL holds: 0012h becomes 8012h while AX stays.
TEST(CallVideoBios, AnswersOnlyWhenPresent)
{
    struct Case {
        const char* label;
        bool present;
        VideoRegisters before;
        VideoRegisters after;
    };
    const std::vector<Case> cases{
        {"presence call answered", true, {0x9100, 0, 0, 0}, {0x0091, 0, 0, 0}},
        {"presence call ignored when absent", false, {0x9100, 0, 0, 0}, {0x9100, 0, 0, 0}},
        {"main call sets bit 15 of DX", true, {0x8000, 0x0001, 0, 0x0012}, {0x8000, 0x0001, 0, 0x8012}},
        {"main call with a low byte", true, {0x80FF, 0, 0, 0}, {0x80FF, 0, 0, 0x8000}},
        {"main call ignored when absent", false, {0x8000, 0, 0, 0x0012}, {0x8000, 0, 0, 0x0012}},
        {"other calls untouched", true, {0x0900, 0x1F, 1, 2}, {0x0900, 0x1F, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Forcing the answer makes the rows independent of the locale of the machine that runs the
        // test.
        pretendChineseDisplay(c.present);
        VideoRegisters registers = c.before;
        callVideoBios(registers);
        EXPECT_EQ(registers.ax, c.after.ax);
        EXPECT_EQ(registers.bx, c.after.bx);
        EXPECT_EQ(registers.cx, c.after.cx);
        EXPECT_EQ(registers.dx, c.after.dx);
    }
    // Hands the decision back to the locale for later tests. A failed EXPECT does not leave the
    // test, so this is still reached.
    pretendChineseDisplay(std::nullopt);
}

}  // namespace
}  // namespace ctlx
