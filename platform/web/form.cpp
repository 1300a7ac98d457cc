#include <string>

#include "platform/web/form.h"
#include "platform/web/web.h"

namespace kringelei::platform {

TForm::Window::Window(TForm& form, const FormDesign& design)
    : FormWindow(*this),
      form_(form),
      element_(kringelei_page_form(std::string(design.caption).c_str(), design.clientSize.width,
                                   design.clientSize.height, design.controlsExtent.width,
                                   design.controlsExtent.height)) {}

TForm::Window::~Window() {
    // The controls go before their form's element, the last made first.
    controls_.Clear();
    kringelei_page_remove(element_);
}

void TForm::Window::Show() {
    kringelei_page_show(element_, true);
    if (!shown_) {
        shown_ = true;
        // A page's window is active as it shows: nothing else of the page can be.
        if (form_.OnActivate) {
            form_.OnActivate();
        }
    }
}

void TForm::Window::Close() {
    kringelei_page_show(element_, false);
    Closed();
}

void TForm::Window::SetAccessibleName(std::string_view name) {
    kringelei_page_name_form(element_, std::string(name).c_str());
}

void TForm::Window::Announce(std::string_view message, const TControl* /*toldBy*/) {
    // A description change of the control that has the focus is not spoken by screen
    // readers on the web: the live region says every message, once.
    kringelei_page_announce(element_, std::string(message).c_str());
}

std::unique_ptr<FormWindow> FormWindow::Make(TForm& form, const FormDesign& design) {
    return std::make_unique<TForm::Window>(form, design);
}

void TForm::Window::SetName(std::string_view name) {
    kringelei_page_set_id(element_, std::string(name).c_str());
}

}  // namespace kringelei::platform
