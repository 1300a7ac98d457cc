// What assistive tools read of a form and its controls, as far as the process can tell
// through the toolkit's own accessibility (the layer's probe): the names and descriptions
// the program gives, and a description read anew after it changed. What they hear (the
// changes and announcements) reaches only a tool that listens: the end-to-end tests hear
// it over AT-SPI, and the Win32 layer's test_win32_accessibility from another process.
#include <gtest/gtest.h>

#include <string>

#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "support/probe.h"

namespace {

using kringelei::platform::TButton;
using kringelei::platform::TForm;
using kringelei::platform::TPanel;
namespace probe = kringelei::test::probe;

class Accessibility : public testing::Test {
  protected:
    TForm form_{{.caption = "  A form  ",
                 .position = {40, 30},
                 .clientSize = {300, 160},
                 .controlsExtent = {300, 160}}};
    TPanel& panel_ = TPanel::Create(form_, {8, 8, 113, 105});
    TButton& button_ = TButton::Create(form_, "Start1", {8, 120, 41, 25});
};

// The window is read by the name the program gives it, its title bar keeps the caption; a
// button by its caption; every control as the program describes it, and as it describes it
// anew.
TEST_F(Accessibility, ToolsReadTheNamesAndDescriptionsTheProgramGives) {
    form_.SetAccessibleName("A form");
    panel_.SetAccessibleName("Box 1");
    panel_.SetAccessibleDescription("Not running");
    button_.SetAccessibleDescription("Start box 1, not running");
    ASSERT_TRUE(probe::Show(form_));
    EXPECT_EQ(probe::AccessibleName(form_), "A form");
    EXPECT_EQ(probe::Title(form_), "  A form  ");
    EXPECT_EQ(probe::AccessibleName(panel_), "Box 1");
    EXPECT_EQ(probe::AccessibleDescription(panel_), "Not running");
    EXPECT_EQ(probe::AccessibleName(button_), "Start1");
    EXPECT_EQ(probe::AccessibleDescription(button_), "Start box 1, not running");

    panel_.SetAccessibleDescription("Running");
    button_.SetAccessibleDescription("Start box 1, running");
    EXPECT_EQ(probe::AccessibleDescription(panel_), "Running");
    EXPECT_EQ(probe::AccessibleDescription(button_), "Start box 1, running");
}

}  // namespace
