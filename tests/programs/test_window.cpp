// The programs' window as designed (window/layout.txt), control by control, its caption and
// position in each program, and the measuring of the trails' centre, over the interface and
// the layer's probe.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fast/worker.h"
#include "platform/api/geometry.h"
#include "support/capability.h"
#include "support/printing.h"
#include "support/probe.h"
#include "support/program_cases.h"
#include "support/programs.h"
#include "synced/worker.h"
#include "window/form.h"
#include "window/layout.h"
#include "window/shared.h"

namespace kringelei::window {

void PrintTo(const PanelDesign& design, std::ostream* out) {
    *out << "Panel" << design.number;
}
void PrintTo(const ButtonDesign& design, std::ostream* out) {
    *out << "Button" << design.number;
}

}  // namespace kringelei::window

namespace {

using kringelei::platform::TRect;
using kringelei::platform::TSize;
using kringelei::test::Inert;
using kringelei::window::ButtonDesign;
using kringelei::window::CenterX;
using kringelei::window::CenterY;
using kringelei::window::kPanels;
using kringelei::window::PanelDesign;
using kringelei::window::ProgramInfo;
using kringelei::window::TForm1;
namespace probe = kringelei::test::probe;

class Boxes : public kringelei::test::WindowTest,
              public testing::WithParamInterface<PanelDesign> {};

// Each box's panel at its place, and its paint box at the panel's top-left corner, as wide as
// the panel and as high as designed, its picture as large.
TEST_P(Boxes, LieAsDesigned) {
    const PanelDesign& design = GetParam();
    const int box = design.number;
    TForm1 form(Inert());
    EXPECT_EQ(probe::Name(form.Panel(box)), "Panel" + std::to_string(box));
    EXPECT_EQ(probe::Place(form.Panel(box)), design.place);
    EXPECT_EQ(probe::Name(form.PaintBox(box)), "PaintBox" + std::to_string(box));
    EXPECT_EQ(probe::Place(form.PaintBox(box)), (TRect{design.place.left, design.place.top,
                                                       design.place.width, design.paintBoxHeight}));
    EXPECT_EQ(form.PaintBox(box).Canvas().Size(),
              (TSize{design.place.width, design.paintBoxHeight}));
}

INSTANTIATE_TEST_SUITE_P(Window, Boxes, testing::ValuesIn(kPanels),
                         [](const testing::TestParamInfo<PanelDesign>& info) {
                             return "Box" + std::to_string(info.param.number);
                         });

class Buttons : public kringelei::test::WindowTest,
                public testing::WithParamInterface<ButtonDesign> {};

// Each button at its place with its caption, the Start buttons numbering their boxes; a
// click starts its box, or for "Ende" none. Start clears the stop flag, "Ende" sets it.
TEST_P(Buttons, LieAsDesignedAndStartTheirBoxes) {
    const ButtonDesign& design = GetParam();
    const int box = TForm1::BoxStartedBy(design.number);
    int started = 0;
    TForm1 form({"Kringelei", {0, 0}, [&](TForm1&, int startedBox) {
                     started = startedBox;
                     return true;
                 }});
    EXPECT_EQ(probe::Name(form.Button(design.number)), "Button" + std::to_string(design.number));
    EXPECT_EQ(probe::Caption(form.Button(design.number)),
              box == 0 ? "Ende" : "Start" + std::to_string(box));
    EXPECT_EQ(probe::Place(form.Button(design.number)), design.place);
    kringelei::window::StopRequested = box != 0;
    form.Button(design.number).Click();
    EXPECT_EQ(started, box);
    EXPECT_EQ(kringelei::window::StopRequested.load(), box == 0);
}

INSTANTIATE_TEST_SUITE_P(Window, Buttons, testing::ValuesIn(kringelei::window::kButtons),
                         [](const testing::TestParamInfo<ButtonDesign>& info) {
                             return "Button" + std::to_string(info.param.number);
                         });

struct ProgramWindowCase {
    const char* name;
    ProgramInfo (*program)();
    std::string caption;
    kringelei::platform::TPoint position;
};

void PrintTo(const ProgramWindowCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramWindow : public kringelei::test::WindowTest,
                      public testing::WithParamInterface<ProgramWindowCase> {};

// Each program's window opens with its caption, spaces and all, as large as designed, over
// the controls' extent and without a scroll bar.
TEST_P(ProgramWindow, OpensWithItsCaption) {
    const ProgramWindowCase& c = GetParam();
    auto form = kringelei::test::ShowForm(c.program());
    EXPECT_EQ(probe::Name(*form), "Form1");
    EXPECT_EQ(probe::Title(*form), c.caption);
    EXPECT_EQ(probe::Inside(*form), kringelei::window::kClientSize);
    EXPECT_EQ(probe::ControlsExtent(*form), kringelei::window::kControlsExtent);
    EXPECT_EQ(probe::ScrollBarsShown(*form), probe::ScrollBars{});
}

// Each program's window opens at its place.
TEST_P(ProgramWindow, OpensAtItsPlace) {
    KRINGELEI_NEEDS(kPlaceTheWindow);
    const ProgramWindowCase& c = GetParam();
    auto form = kringelei::test::ShowForm(c.program());
    EXPECT_EQ(probe::Position(*form), c.position);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramWindow,
    testing::Values(ProgramWindowCase{"Synced",
                                      kringelei::synced::Program,
                                      std::string(61, ' ') + "Vuderododezevaz . . . ",
                                      {129, 14}},
                    ProgramWindowCase{"Fast",
                                      kringelei::fast::Program,
                                      std::string(50, ' ') + "Vuderododezevaz . . .  schnell !!!!",
                                      {110, 18}}),
    [](const testing::TestParamInfo<ProgramWindowCase>& info) {
        return std::string(info.param.name);
    });

// The trails' centre is measured on Panel1: half its height across, half its width down.
class Centre : public kringelei::test::WindowTest {
  protected:
    void SetUp() override {
        CenterX = 0;
        CenterY = 0;
    }
    static constexpr std::int32_t kX = kPanels[0].place.height / 2;
    static constexpr std::int32_t kY = kPanels[0].place.width / 2;
};

TEST_F(Centre, IsMeasuredBeforeTheFirstClick) {
    // Never shown, never activated: the click still finds the centre measured.
    std::int32_t seenX = 0;
    std::int32_t seenY = 0;
    TForm1 form({"Kringelei", {0, 0}, [&](TForm1&, int) {
                     seenX = CenterX;
                     seenY = CenterY;
                     return true;
                 }});
    EXPECT_EQ(CenterX.load(), 0);
    kringelei::test::ClickStart(form, 7);
    EXPECT_EQ(seenX, kX);
    EXPECT_EQ(seenY, kY);
}

TEST_F(Centre, IsMeasuredOncePerWindow) {
    auto form = kringelei::test::ShowForm(Inert());
    // Shown: measured, whether or not the windowing system activates the window.
    EXPECT_EQ(CenterX.load(), kX);
    EXPECT_EQ(CenterY.load(), kY);
    CenterX = 7;
    probe::Reactivate(*form);
    EXPECT_EQ(CenterX.load(), 7);
}

}  // namespace
