// The window driven by the keyboard alone, over the interface and the layer's probe: where the
// focus starts, where Tab takes it, and the real program run by the keys that press the
// focused button.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/api/controls.h"
#include "support/capability.h"
#include "support/gui_thread.h"
#include "support/probe.h"
#include "support/program_cases.h"
#include "support/programs.h"
#include "synced/worker.h"
#include "window/form.h"
#include "window/shared.h"

namespace {

using kringelei::test::RunUntil;
using kringelei::test::probe::Key;
using kringelei::test::probe::Press;
using kringelei::window::ProgramInfo;
using kringelei::window::TForm1;
namespace probe = kringelei::test::probe;

// The window of a program, shown and active, so that it has the keyboard focus.
std::unique_ptr<TForm1> ShowActive(ProgramInfo program) {
    auto form = std::make_unique<TForm1>(std::move(program));
    EXPECT_TRUE(probe::ShowActive(*form)) << "the window never became active";
    return form;
}

// The name of the control that has the keyboard focus.
std::string FocusName() {
    const kringelei::platform::TControl* focus = probe::Focused();
    return focus != nullptr ? probe::Name(*focus) : "(none)";
}

// Moves the focus with Tab until it reaches `button`; false if it never does.
bool TabTo(TForm1& form, int button) {
    for (int i = 0; i < TForm1::kButtonCount && !form.Button(button).Focused(); ++i) {
        probe::PressKey(Key::kTab);
    }
    return form.Button(button).Focused();
}

using Keyboard = kringelei::test::WindowTest;

TEST_F(Keyboard, TheFocusStartsOnTheFirstStartButton) {
    auto form = ShowActive(kringelei::synced::Program());
    EXPECT_EQ(FocusName(), "Button1");
}

struct TabCase {
    const char* name;
    Press press;
    // The buttons the focus goes to, press by press.
    std::vector<int> order;
};

void PrintTo(const TabCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<int> Forward() {
    std::vector<int> forward;
    for (int button = 2; button <= TForm1::kButtonCount; ++button) {
        forward.push_back(button);
    }
    forward.push_back(1);  // and round again
    return forward;
}

std::vector<int> Backward() {
    const std::vector<int> forward = Forward();
    std::vector<int> backward(forward.rbegin() + 1, forward.rend());
    backward.push_back(1);
    return backward;
}

class TabOrder : public kringelei::test::ProgramTest<TabCase> {};

// Tab visits every button in the order of their numbers, past "Ende" between the two rows of
// Start buttons, and round again; Shift+Tab the other way.
TEST_P(TabOrder, VisitsTheButtonsInTheOrderOfTheirNumbers) {
    KRINGELEI_NEEDS(kTabWithinTheWindow);
    auto form = ShowActive(kringelei::test::Inert());
    ASSERT_EQ(FocusName(), "Button1");
    for (const int button : GetParam().order) {
        probe::PressKey(Key::kTab, GetParam().press);
        EXPECT_EQ(FocusName(), "Button" + std::to_string(button));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TabOrder,
                         testing::Values(TabCase{"Tab", Press::kOnce, Forward()},
                                         TabCase{"ShiftTab", Press::kWithShift, Backward()}),
                         [](const testing::TestParamInfo<TabCase>& info) {
                             return std::string(info.param.name);
                         });

class PressingKeys : public kringelei::test::ProgramTest<Key> {};

// The real program, by the keyboard alone: Start box 1 where the focus starts, box 5 and
// box 10 after tabbing (Button11, past "Ende"), then "Ende" stops them all.
TEST_P(PressingKeys, RunTheProgram) {
    const Key key = GetParam();
    auto form = ShowActive(kringelei::synced::Program());
    kringelei::platform::ThreadHost& threads = form->Threads();

    probe::PressKey(key);
    EXPECT_EQ(threads.RunningCount(1), 1u);
    ASSERT_TRUE(TabTo(*form, TForm1::StartButtonOf(5)));
    probe::PressKey(key);
    EXPECT_EQ(threads.RunningCount(5), 1u);
    ASSERT_TRUE(TabTo(*form, TForm1::StartButtonOf(10)));
    probe::PressKey(key);
    EXPECT_EQ(threads.RunningCount(10), 1u);
    EXPECT_EQ(threads.RunningCount(), 3u);

    probe::PressKey(Key::kTab, Press::kWithShift);
    EXPECT_EQ(FocusName(), "Button10");
    probe::PressKey(key);
    EXPECT_TRUE(kringelei::window::StopRequested);
    EXPECT_TRUE(RunUntil([&] { return threads.RunningCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Keys, PressingKeys,
                         testing::Values(Key::kSpace, Key::kReturn, Key::kEnter),
                         [](const testing::TestParamInfo<Key>& info) -> std::string {
                             switch (info.param) {
                                 case Key::kSpace: return "Space";
                                 case Key::kReturn: return "Return";
                                 default: return "Enter";
                             }
                         });

}  // namespace
