// The form and its controls, through the interface and the layer's probe: the window as
// designed, its controls at their places, scrolling over them, the panel's face and bevel
// and the paint box it cuts off, a click of the mouse, and closing.
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>

#include "platform/api/color.h"
#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "platform/api/wake.h"
#include "support/capability.h"
#include "support/gui_thread.h"
#include "support/printing.h"
#include "support/probe.h"

namespace {

using kringelei::platform::clBtnFace;
using kringelei::platform::clBtnHighlight;
using kringelei::platform::clBtnShadow;
using kringelei::platform::FormDesign;
using kringelei::platform::RGB;
using kringelei::platform::TButton;
using kringelei::platform::TForm;
using kringelei::platform::TPaintBox;
using kringelei::platform::TPanel;
using kringelei::platform::TPoint;
using kringelei::platform::TRect;
using kringelei::platform::TSize;
using kringelei::test::RunUntil;
namespace probe = kringelei::test::probe;

// A form larger than its controls, its caption padded with spaces.
constexpr FormDesign kDesign{.caption = "  A form  ",
                             .position = {40, 30},
                             .clientSize = {300, 220},
                             .controlsExtent = {260, 200}};

class Form : public testing::Test {
  protected:
    TForm form_{kDesign};
};

TEST_F(Form, OpensAsDesigned) {
    int activations = 0;
    form_.OnActivate = [&] { ++activations; };
    ASSERT_TRUE(probe::Show(form_));
    EXPECT_GE(activations, 1) << "showing stands for an activation where none comes";
    EXPECT_EQ(probe::Title(form_), "  A form  ");
    EXPECT_EQ(probe::Inside(form_), (TSize{300, 220}));
    EXPECT_EQ(probe::ControlsExtent(form_), (TSize{260, 200}));
    EXPECT_EQ(probe::ScrollBarsShown(form_), probe::ScrollBars{});
    EXPECT_EQ(probe::ControlsOrigin(form_), (TPoint{0, 0}));
}

TEST_F(Form, OpensAtItsDesignedPosition) {
    KRINGELEI_NEEDS(kPlaceTheWindow);
    ASSERT_TRUE(probe::Show(form_));
    EXPECT_EQ(probe::Position(form_), (TPoint{40, 30}));
}

TEST_F(Form, PlacesItsControlsAsDesigned) {
    TPanel& panel = TPanel::Create(form_, {8, 8, 113, 105});
    TPaintBox& box = TPaintBox::Create(panel, {0, 0, 113, 169});
    TButton& button = TButton::Create(form_, "Start1", {8, 150, 41, 25});
    ASSERT_TRUE(probe::Show(form_));
    EXPECT_EQ(probe::Place(panel), (TRect{8, 8, 113, 105}));
    // As large as designed, even where it reaches beyond its panel, which cuts it off.
    EXPECT_EQ(probe::Place(box), (TRect{8, 8, 113, 169}));
    EXPECT_EQ(probe::Place(button), (TRect{8, 150, 41, 25}));
    EXPECT_EQ(probe::Caption(button), "Start1");
    EXPECT_EQ(panel.Width(), 113);
    EXPECT_EQ(panel.Height(), 105);
    EXPECT_EQ(box.Height(), 169);
    EXPECT_EQ(button.Width(), 41);
    EXPECT_EQ(button.Height(), 25);
}

struct InsideCase {
    const char* name;
    TSize inside;
    probe::ScrollBars bars;
};

void PrintTo(const InsideCase& c, std::ostream* out) {
    *out << c.name;
}

class Scrolling : public Form, public testing::WithParamInterface<InsideCase> {};

// The window shows a scroll bar exactly where its inside is smaller than its controls'
// extent, less what the other bar takes. The controls keep their places in it; scrolled to
// the far end, the controls' extent ends where the part of the window that shows it does.
TEST_P(Scrolling, ShowsScrollBarsExactlyWhereTheWindowIsSmallerThanItsControls) {
    KRINGELEI_NEEDS(kResizeTheWindow);
    const InsideCase& c = GetParam();
    TButton& last = TButton::Create(form_, "Last", {210, 175, 50, 25});
    ASSERT_TRUE(probe::Show(form_));
    probe::Resize(form_, c.inside);
    EXPECT_EQ(probe::Inside(form_), c.inside);
    EXPECT_EQ(probe::ScrollBarsShown(form_), c.bars);
    EXPECT_EQ(probe::Place(last), (TRect{210, 175, 50, 25}));

    probe::ScrollToTheEnd(form_);
    const TPoint origin = probe::ControlsOrigin(form_);
    const TSize view = probe::ControlsView(form_);
    EXPECT_EQ(origin.x, c.bars.horizontal ? view.width - 260 : 0);
    EXPECT_EQ(origin.y, c.bars.vertical ? view.height - 200 : 0);
    EXPECT_EQ(probe::Place(last), (TRect{210, 175, 50, 25}));

    probe::Resize(form_, kDesign.clientSize);
    EXPECT_EQ(probe::ScrollBarsShown(form_), probe::ScrollBars{});
    EXPECT_EQ(probe::ControlsOrigin(form_), (TPoint{0, 0}));
}

// The controls end at 260 x 200; a scroll bar takes fewer than 20 pixels.
INSTANTIATE_TEST_SUITE_P(
    Insides, Scrolling,
    testing::Values(InsideCase{"Larger", {400, 300}, {false, false}},
                    InsideCase{"OneMoreEachWay", {261, 201}, {false, false}},
                    InsideCase{"ExactlyTheControls", {260, 200}, {false, false}},
                    InsideCase{"OneColumnShort", {259, 220}, {true, false}},
                    InsideCase{"OneRowShort", {300, 199}, {false, true}},
                    InsideCase{"OneShortEachWay", {259, 199}, {true, true}},
                    InsideCase{"OneColumnShortRowsToSpare", {259, 240}, {true, false}},
                    InsideCase{"MuchSmaller", {150, 100}, {true, true}}),
    [](const testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

// A raised panel: its face, a one-pixel bevel light above and left, dark below and right,
// and nothing of its paint box beyond its edges.
TEST_F(Form, APanelShowsItsFaceAndBevelAndCutsOffItsPaintBox) {
    TPanel& panel = TPanel::Create(form_, {10, 10, 113, 105});
    TPaintBox& box = TPaintBox::Create(panel, {0, 0, 113, 169});
    {
        std::lock_guard lock(box.Canvas());
        box.Canvas().SetBrushColor(RGB(255, 0, 0));
        box.Canvas().Ellipse(40, 60, 50, 50);    // inside the panel
        box.Canvas().Ellipse(40, 150, 50, 140);  // below the panel's bottom edge
    }
    ASSERT_TRUE(probe::Show(form_));
    ASSERT_TRUE(RunUntil([&] { return probe::OnScreen(panel, {45, 55}) == RGB(255, 0, 0); }));
    EXPECT_EQ(probe::OnScreen(panel, {1, 1}), clBtnFace);
    EXPECT_EQ(probe::OnScreen(panel, {56, 100}), clBtnFace);
    for (const TPoint light :
         {TPoint{0, 0}, TPoint{0, 50}, TPoint{50, 0}, TPoint{111, 0}, TPoint{0, 103}}) {
        EXPECT_EQ(probe::OnScreen(panel, light), clBtnHighlight) << light.x << ", " << light.y;
    }
    for (const TPoint dark :
         {TPoint{112, 0}, TPoint{112, 50}, TPoint{50, 104}, TPoint{0, 104}, TPoint{112, 104}}) {
        EXPECT_EQ(probe::OnScreen(panel, dark), clBtnShadow) << dark.x << ", " << dark.y;
    }
    // Cut off by the panel: the form's face shows there.
    EXPECT_EQ(probe::OnScreen(box, {45, 145}), clBtnFace);
}

TEST_F(Form, AClickOfTheMouseReachesOnClick) {
    TButton& button = TButton::Create(form_, "Start1", {8, 8, 41, 25});
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    ASSERT_TRUE(probe::ShowActive(form_));
    probe::ClickWithTheMouse(button);
    EXPECT_EQ(clicks, 1);
    button.Click();
    EXPECT_EQ(clicks, 2);
}

// Closing the application's main window hides it and ends the message loop, which returns
// the program's exit status.
TEST_F(Form, ClosingTheMainFormHidesItAndEndsTheMessageLoop) {
    ASSERT_TRUE(probe::Show(form_));
    kringelei::platform::GuiThreadWake close([&] { form_.Close(); });
    close.Wake();
    EXPECT_EQ(kringelei::test::Application().Run(), 0);
    EXPECT_FALSE(probe::Shown(form_));
}

}  // namespace
