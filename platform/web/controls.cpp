/*
 * Builds the panels, paint boxes and buttons of a form as elements of a web page and keeps each
 * C++ object tied to its element by number. The Create functions at the end make a control and
 * hand it to its form's control list. Clicks come back from the page as an element number, which a
 * map turns into the button to notify. Drawing goes the other way: a paint box asks the frame
 * clock for a frame, and Show then puts its canvas's pixels on the page.
 */
#include "platform/web/controls.h"

#include <emscripten.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/bevel.h"
#include "platform/web/form.h"
#include "platform/web/frame_clock.h"
#include "platform/web/web.h"

namespace kringelei::platform::web {

namespace {

// The buttons by element, for the page's clicks. Main thread only.
std::unordered_map<int, Button*>& Buttons() {
    static std::unordered_map<int, Button*> buttons;
    return buttons;
}

// The wipes of every paint box so far, on whichever thread each was done.
std::atomic<std::uint64_t> wipes{0};

}  // namespace

void Control::SetNameOf(std::string_view name) {
    // A string_view need not end in a null character, so the text is copied; the temporary lives
    // until the call has returned.
    kringelei_page_set_id(Element(), std::string(name).c_str());
}

void Control::SetAccessibleNameOf(std::string_view name) {
    kringelei_page_set_label(Element(), std::string(name).c_str());
}

void Control::SetAccessibleDescriptionOf(std::string_view description) {
    // The page is called only when the stored description really changed, so setting the same text
    // again costs no call.
    if (description_.Set(description) != ControlDescription::Change::kNone) {
        kringelei_page_set_description(Element(), description_.Text().c_str());
    }
}

Panel::Panel(TForm::Window& form, const TRect& design)
    : ControlOf(Placement{kringelei_page_panel(form.Element(), design.left, design.top,
                                               design.width, design.height),
                          design}),
      form_(form) {
    kringelei_page_set_role(Element(), "group");
    // The face and the bevel, one element each, beneath the paint boxes.
    for (const FilledRect& filled : RaisedPanel({design.width, design.height}, 1)) {
        // The rectangles come from a panel placed at 0,0, so they are relative to this element and
        // not to the form.
        kringelei_page_fill(Element(), filled.rect.left, filled.rect.top, filled.rect.width,
                            filled.rect.height, GetRValue(filled.color), GetGValue(filled.color),
                            GetBValue(filled.color));
    }
}

PaintBox::PaintBox(Panel& panel, const TRect& design)
    : ControlOf(Placement{kringelei_page_canvas(panel.Element(), design.width, design.height,
                                                design.width, design.height),
                          design},
                panel, FrameClock::Instance().Requests()),
      canvas_({design.width, design.height}, [this] { RequestFrame(); }) {
    // The clock is given this object itself, so the destructor has to take it out again before the
    // canvas goes.
    FrameClock::Instance().Add(*this);
    // The first frame gives the picture the page's resolution.
    RequestFrame();
}

PaintBox::~PaintBox() {
    FrameClock::Instance().Remove(*this);
}

bool PaintBox::ClearPicture() {
    // Relaxed order is enough: the number is only a tally, and no other data is published through
    // it.
    wipes.fetch_add(1, std::memory_order_relaxed);
    return canvas_.Clear();
}

double Wipes() {
    return static_cast<double>(wipes.load(std::memory_order_relaxed));
}

void PaintBox::Show(double ratio) {
    // Resizing only on a changed ratio keeps the picture between frames.
    if (canvas_.DevicePixelRatio() != ratio) {
        // A picture at the page's own resolution: each circle as sharp as the screen shows
        // it. What was drawn at the old one is gone; the next step draws anew.
        canvas_.SetDevicePixelRatio(ratio);
        // Asked for after the new ratio is set, so that the element gets the size that goes with
        // it.
        const TSize picture = canvas_.PictureSize();
        kringelei_page_resize_canvas(Element(), picture.width, picture.height);
    }
    kringelei_page_put_picture(Element(), canvas_.Pixels(), !canvas_.Drawn());
}

Button::Button(int parent, std::string_view caption, const TRect& design)
    : ControlOf(Placement{kringelei_page_button(parent, std::string(caption).c_str(), design.left,
                                                design.top, design.width, design.height),
                          design}),
      id_(Element()) {
    Buttons()[id_] = this;
}

Button::~Button() {
    Buttons().erase(id_);
}

// Looks the number up instead of taking a pointer from the page: a click that arrives after its
// button was destroyed finds no entry and is dropped.
void Button::Clicked(int id) {
    const auto found = Buttons().find(id);
    if (found != Buttons().end()) {
        // The base is named because the static Clicked(int) hides its Clicked().
        found->second->ButtonBase::Clicked();
    }
}

Button* Button::Of(int element) {
    const auto found = Buttons().find(element);
    return found != Buttons().end() ? found->second : nullptr;
}

void Button::Click() {
    ButtonBase::Clicked();
}

void Button::SetFocus() {
    kringelei_page_focus(Element());
}

bool Button::Focused() const {
    return kringelei_page_focused(Element());
}

void Button::AddControlled(TPanel& panel) {
    kringelei_page_add_controls(Element(), static_cast<Panel&>(panel).Element());
}

}  // namespace kringelei::platform::web

namespace kringelei::platform {

TPaintBox& TPaintBox::Create(TPanel& parent, const TRect& rect) {
    auto& panel = static_cast<web::Panel&>(parent);
    // The form's list takes ownership, not the panel; the caller gets only a reference.
    return panel.Form().Controls().Adopt(std::make_unique<web::PaintBox>(panel, rect));
}

TPanel& TPanel::Create(TForm& owner, const TRect& rect) {
    return owner.Native().Controls().Adopt(std::make_unique<web::Panel>(owner.Native(), rect));
}

TButton& TButton::Create(TForm& owner, std::string_view caption, const TRect& rect) {
    return owner.Native().Controls().Adopt(
        std::make_unique<web::Button>(owner.Native().Element(), caption, rect));
}

}  // namespace kringelei::platform

extern "C" {

// The C linkage keeps the name unmangled for the page's script, and EMSCRIPTEN_KEEPALIVE stops the
// linker from dropping a function without a C++ caller.
EMSCRIPTEN_KEEPALIVE void kringelei_button_clicked(int id) {
    kringelei::platform::web::Button::Clicked(id);
}

// A double reaches JavaScript as an ordinary number, exact for counts up to 2^53.
EMSCRIPTEN_KEEPALIVE double kringelei_wipes() {
    return kringelei::platform::web::Wipes();
}
}
