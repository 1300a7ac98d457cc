#pragma once

#include <string_view>

#include "platform/base/control_of.h"
#include "platform/base/form_window.h"
#include "platform/web/controls.h"

namespace kringelei::platform {

// The form's window: an element of the page with a title bar line over the client area,
// which holds the controls.
class TForm::Window final : public FormWindow {
  public:
    Window(TForm& form, const FormDesign& design);
    ~Window() override;

    TForm& Form() { return form_; }
    int Element() const { return element_; }

    // The controls; they go with the window.
    KeptControls<web::Control>& Controls() { return controls_; }

    void Show() override;
    void Close() override;
    void SetName(std::string_view name) override;
    void SetAccessibleName(std::string_view name) override;
    void Announce(std::string_view message, const TControl* toldBy) override;

  private:
    TForm& form_;
    int element_;
    bool shown_ = false;
    KeptControls<web::Control> controls_;
};

}  // namespace kringelei::platform
