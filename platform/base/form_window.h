#pragma once

// What a form asks of the layer's window behind it (base/forms.cpp passes the calls on).

#include <memory>
#include <string_view>

#include "platform/api/forms.h"

namespace kringelei::platform {

// The layer's TForm::Window derives from it. GUI thread only.
class FormWindow {
  public:
    // The layer's window for `form`, as `design` says (the layer's form.cpp).
    static std::unique_ptr<FormWindow> Make(TForm& form, const FormDesign& design);

    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;
    virtual ~FormWindow();

    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual void SetName(std::string_view name) = 0;
    virtual void SetAccessibleName(std::string_view name) = 0;
    // See TForm::Announce.
    virtual void Announce(std::string_view message, const TControl* toldBy) = 0;

    // The layer's window this is (TForm::Native).
    TForm::Window& Native() { return native_; }

  protected:
    // `native`: the layer's window, which passes itself.
    explicit FormWindow(TForm::Window& native);

    // The window has closed: where it is the first form's, the message loop ends
    // (EndMessageLoop, base/layer.h).
    void Closed();

  private:
    TForm::Window& native_;
};

}  // namespace kringelei::platform
