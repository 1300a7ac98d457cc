#pragma once

#include <memory>
#include <string_view>

#include "platform/api/forms.h"

namespace kringelei::platform {

// What a form asks of the window behind it: the windowing layer's TForm::Window is one, and
// the form's calls are passed on to it as they come. GUI thread only.
class FormWindow {
  public:
    // The layer's window for `form`, as `design` says.
    static std::unique_ptr<FormWindow> Make(TForm& form, const FormDesign& design);

    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;
    virtual ~FormWindow() = default;

    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual void SetName(std::string_view name) = 0;
    virtual void SetAccessibleName(std::string_view name) = 0;
    // See TForm::Announce.
    virtual void Announce(std::string_view message, const TControl* toldBy) = 0;

  protected:
    FormWindow() = default;
};

}  // namespace kringelei::platform
