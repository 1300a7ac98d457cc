#include "platform/win32/controls.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <mutex>

#include "platform/base/bevel.h"
#include "platform/win32/accessible.h"
#include "platform/win32/form.h"
#include "platform/win32/frame_clock.h"

namespace kringelei::platform::win32 {

namespace {

// Where a button's window keeps the object behind it.
constexpr const wchar_t* kButtonProperty = L"Kringelei.Button";
constexpr UINT_PTR kButtonSubclass = 1;

// Repeated key presses carry this bit: the key was down before.
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;

void Fill(HDC dc, const RECT& rect, TColor color) {
    SetDCBrushColor(dc, color);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

RECT ToRect(const TRect& rect) {
    return {rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
}

}  // namespace

void Control::Place(int dpi) {
    const RECT rect = Scaled(design_, dpi);
    SetWindowPos(Window(), nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::SetAccessibleNameOf(std::string_view name) {
    accessibleName_ = Wide(name);
    if (Window() != nullptr) {
        SetAccessibleName(Window(), accessibleName_);
    }
}

void Control::SetAccessibleDescriptionOf(std::string_view description) {
    if (accessibleDescription_.Set(description) != ControlDescription::Change::kNone &&
        Window() != nullptr) {
        SetAccessibleDescription(Window(), Wide(description));
    }
}

Panel::Panel(TForm::Window& form, const TRect& design) : ControlOf(design), form_(form) {
    ClassWindow::Create(L"KringeleiPanel", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                        form.Client(), Scaled(design, form.Dpi()));
    // It groups what lies in it under its name.
    win32::SetAccessibleRole(Hwnd(), ROLE_SYSTEM_GROUPING);
}

void Panel::Place(int dpi) {
    Control::Place(dpi);
    // The bevel is as wide as the resolution makes it: painted anew, not only where the
    // panel grew.
    InvalidateRect(Hwnd(), nullptr, FALSE);
}

LRESULT Panel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(Hwnd(), &paint);
            RECT client;
            GetClientRect(Hwnd(), &client);
            for (const FilledRect& filled :
                 RaisedPanel({client.right, client.bottom}, Bevel(form_.Dpi()))) {
                Fill(dc, ToRect(filled.rect), filled.color);
            }
            EndPaint(Hwnd(), &paint);
            return 0;
        }
        default: return ClassWindow::HandleMessage(message, wParam, lParam);
    }
}

PaintBox::PaintBox(Panel& panel, const TRect& design)
    : ControlOf(design, panel, FrameClock::Instance().Requests()),
      panel_(panel),
      canvas_({design.width, design.height}, [this] { RequestFrame(); }) {
    const int dpi = panel.Form().Dpi();
    {
        std::lock_guard lock(canvas_);
        canvas_.SetDpi(dpi);
    }
    ClassWindow::Create(L"KringeleiPaintBox", WS_CHILD | WS_VISIBLE, 0, panel.Hwnd(),
                        Scaled(design, dpi));
    ClipToPanel(dpi);
}

void PaintBox::Place(int dpi) {
    Control::Place(dpi);
    // A picture at the new resolution: what was drawn at the old one is gone, and the next
    // step draws anew. A worker drawing on it now is not waited for: the paint the request
    // brings makes the picture anew.
    FollowDpi();
    ClipToPanel(dpi);
    RequestFrame();
}

bool PaintBox::FollowDpi() {
    std::unique_lock lock(canvas_, std::try_to_lock);
    if (!lock.owns_lock()) {
        return false;
    }
    canvas_.SetDpi(panel_.Form().Dpi());
    return true;
}

void PaintBox::ClipToPanel(int dpi) {
    // The panel's inside, less its bevel, in the box's own coordinates. The window takes the
    // region over.
    const TRect& panel = panel_.Design();
    const RECT box = Scaled(Design(), dpi);
    const RECT face =
        ToRect(PanelFace({Scaled(panel.width, dpi), Scaled(panel.height, dpi)}, Panel::Bevel(dpi)));
    const HRGN region = CreateRectRgn(face.left - box.left, face.top - box.top,
                                      face.right - box.left, face.bottom - box.top);
    if (region != nullptr && SetWindowRgn(Hwnd(), region, TRUE) == 0) {
        DeleteObject(region);
    }
}

LRESULT PaintBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
        case WM_PAINT: Paint(); return 0;
        default: return ClassWindow::HandleMessage(message, wParam, lParam);
    }
}

void PaintBox::Paint() {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(Hwnd(), &paint);
    const RECT& area = paint.rcPaint;
    // The GUI thread never waits for a worker that holds the picture: on a busy machine the
    // worker may be kept from the processor for long. The box shows its face alone this time
    // and the picture at the next frame.
    std::unique_lock lock(canvas_, std::try_to_lock);
    if (lock.owns_lock() && canvas_.Dpi() != panel_.Form().Dpi()) {
        // The form moved to another resolution while a worker drew.
        lock.unlock();
        if (FollowDpi()) {
            static_cast<void>(lock.try_lock());
        }
    }
    if (lock.owns_lock()) {
        canvas_.CopyTo(dc, area.left, area.top, area.right - area.left, area.bottom - area.top);
    } else {
        Fill(dc, area, clBtnFace);
        RequestFrame();
    }
    EndPaint(Hwnd(), &paint);
}

Button::Button(TForm::Window& form, std::string_view caption, const TRect& design)
    : ControlOf(design), form_(form) {
    const RECT rect = Scaled(design, form.Dpi());
    hwnd_ = CreateWindowExW(0, WC_BUTTONW, Wide(caption).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, form.Client(), nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr) {
        return;
    }
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form.Font()), FALSE);
    SetPropW(hwnd_, kButtonProperty, this);
    // What Windows says of its push buttons, said where Windows' object for them does not
    // (Wine's says ROLE_SYSTEM_CLIENT).
    win32::SetAccessibleRole(hwnd_, ROLE_SYSTEM_PUSHBUTTON);
    SetWindowSubclass(hwnd_, &Button::Subclass, kButtonSubclass, reinterpret_cast<DWORD_PTR>(this));
}

Button::~Button() {
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
}

Button* Button::Of(HWND window) {
    return static_cast<Button*>(GetPropW(window, kButtonProperty));
}

void Button::Place(int dpi) {
    Control::Place(dpi);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form_.Font()), TRUE);
}

void Button::Click() {
    // What a click of the user's tells the button's parent, without the mouse: a button of
    // a window that is not active clicks all the same.
    if (hwnd_ != nullptr) {
        SendMessageW(GetParent(hwnd_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd_));
    }
}

void Button::SetFocus() {
    form_.Focus(hwnd_);
}

bool Button::Focused() const {
    return hwnd_ != nullptr && GetFocus() == hwnd_;
}

// MSAA has no relation for what a button controls: assistive tools learn nothing of it here.
void Button::AddControlled(TPanel& /*panel*/) {}

LRESULT CALLBACK Button::Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*id*/, DWORD_PTR self) {
    auto& button = *reinterpret_cast<Button*>(self);
    switch (message) {
        case WM_GETDLGCODE: {
            // Return and Enter come to the button itself, not to a dialog's default button.
            const auto* keys = reinterpret_cast<const MSG*>(lParam);
            const LRESULT code = DefSubclassProc(window, message, wParam, lParam);
            if (keys != nullptr && keys->wParam == VK_RETURN &&
                (keys->message == WM_KEYDOWN || keys->message == WM_CHAR)) {
                return code | DLGC_WANTMESSAGE;
            }
            return code;
        }
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                // A held key clicks once: each click may start another thread.
                if ((lParam & kKeyWasDown) == 0) {
                    button.Click();
                }
                return 0;
            }
            break;
        case WM_CHAR:
            if (wParam == L'\r') {
                return 0;
            }
            break;
        case WM_SETFOCUS: button.form_.FocusChanged(window); break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, &Button::Subclass, kButtonSubclass);
            RemovePropW(window, kButtonProperty);
            button.hwnd_ = nullptr;
            break;
        default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace kringelei::platform::win32

namespace kringelei::platform {

TPaintBox& TPaintBox::Create(TPanel& parent, const TRect& rect) {
    auto& panel = static_cast<win32::Panel&>(parent);
    return panel.Form().Controls().Adopt(std::make_unique<win32::PaintBox>(panel, rect));
}

TPanel& TPanel::Create(TForm& owner, const TRect& rect) {
    return owner.Native().Controls().Adopt(std::make_unique<win32::Panel>(owner.Native(), rect));
}

TButton& TButton::Create(TForm& owner, std::string_view caption, const TRect& rect) {
    return owner.Native().Controls().Adopt(
        std::make_unique<win32::Button>(owner.Native(), caption, rect));
}

}  // namespace kringelei::platform
