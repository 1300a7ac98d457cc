// The keyboard, through the interface and the layer's probe: the focus given before the form
// shows, Space, Return and Enter clicking the focused button once per press, other keys
// clicking nothing, and Tab moving the focus along the buttons in the order they were made.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "support/capability.h"
#include "support/probe.h"

namespace {

using kringelei::platform::TButton;
using kringelei::platform::TForm;
using kringelei::platform::TPanel;
using kringelei::test::probe::Key;
using kringelei::test::probe::Press;
namespace probe = kringelei::test::probe;

class Keys : public testing::Test {
  protected:
    TForm form_{{.caption = "Keys",
                 .position = {40, 30},
                 .clientSize = {300, 120},
                 .controlsExtent = {300, 120}}};
};

struct KeyCase {
    const char* name;
    Key key;
    Press press;
    // How often the focused button is clicked.
    int clicks;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyPresses : public Keys, public testing::WithParamInterface<KeyCase> {};

// Space, Return and Enter click the focused button, once per press however long the key is
// held: each click may start another thread. Other keys click nothing, and no key clicks
// another button.
TEST_P(KeyPresses, ClickTheFocusedButtonOncePerPress) {
    const KeyCase& c = GetParam();
    TButton& other = TButton::Create(form_, "Other", {8, 8, 41, 25});
    TButton& button = TButton::Create(form_, "Start1", {56, 8, 41, 25});
    int clicks = 0;
    int otherClicks = 0;
    button.OnClick = [&] { ++clicks; };
    other.OnClick = [&] { ++otherClicks; };
    // Given before the form shows, the focus is there once the form is active.
    button.SetFocus();
    ASSERT_TRUE(probe::ShowActive(form_));
    ASSERT_TRUE(button.Focused());
    ASSERT_EQ(probe::Focused(), &button);

    probe::PressKey(c.key, c.press);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(otherClicks, 0);
    if (c.clicks > 0) {
        EXPECT_TRUE(button.Focused());
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPresses,
                         testing::Values(KeyCase{"Space", Key::kSpace, Press::kOnce, 1},
                                         KeyCase{"Return", Key::kReturn, Press::kOnce, 1},
                                         KeyCase{"Enter", Key::kEnter, Press::kOnce, 1},
                                         KeyCase{"HeldSpace", Key::kSpace, Press::kHeld, 1},
                                         KeyCase{"HeldReturn", Key::kReturn, Press::kHeld, 1},
                                         KeyCase{"HeldEnter", Key::kEnter, Press::kHeld, 1},
                                         KeyCase{"A", Key::kA, Press::kOnce, 0},
                                         KeyCase{"Digit1", Key::kDigit1, Press::kOnce, 0},
                                         KeyCase{"Escape", Key::kEscape, Press::kOnce, 0},
                                         KeyCase{"Down", Key::kDown, Press::kOnce, 0}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.name);
                         });

struct TabCase {
    const char* name;
    Press press;
    // The buttons the focus goes to, press by press, by the order they were made.
    std::vector<int> order;
};

void PrintTo(const TabCase& c, std::ostream* out) {
    *out << c.name;
}

class TabOrder : public Keys, public testing::WithParamInterface<TabCase> {};

// Only the buttons take the focus, in the order they were made, whatever their places; Tab
// goes on past the last to the first, Shift+Tab back.
TEST_P(TabOrder, GoesAlongTheButtonsInTheOrderTheyWereMade) {
    KRINGELEI_NEEDS(kTabWithinTheWindow);
    TPanel::Create(form_, {8, 40, 50, 50});
    const std::vector<TButton*> buttons{&TButton::Create(form_, "First", {100, 8, 41, 25}),
                                        &TButton::Create(form_, "Second", {8, 8, 41, 25}),
                                        &TButton::Create(form_, "Third", {56, 8, 41, 25}),
                                        &TButton::Create(form_, "Fourth", {150, 60, 41, 25})};
    buttons[0]->SetFocus();
    ASSERT_TRUE(probe::ShowActive(form_));
    for (const int next : GetParam().order) {
        probe::PressKey(Key::kTab, GetParam().press);
        EXPECT_EQ(probe::Focused(), buttons[static_cast<std::size_t>(next)])
            << "to button " << next;
        EXPECT_TRUE(buttons[static_cast<std::size_t>(next)]->Focused()) << "button " << next;
    }
}

INSTANTIATE_TEST_SUITE_P(Tab, TabOrder,
                         testing::Values(TabCase{"Tab", Press::kOnce, {1, 2, 3, 0, 1}},
                                         TabCase{"ShiftTab", Press::kWithShift, {3, 2, 1, 0, 3}}),
                         [](const testing::TestParamInfo<TabCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
