#include "platform/api/forms.h"

#include "platform/base/form_window.h"

namespace kringelei::platform {

TForm::TForm(const FormDesign& design) : window_(FormWindow::Make(*this, design)) {}

TForm::~TForm() {
    // The window goes with its controls; nothing it does on its way reaches the program.
    OnActivate = nullptr;
    window_.reset();
}

void TForm::Show() {
    window_->Show();
}

void TForm::Close() {
    window_->Close();
}

void TForm::SetName(std::string_view name) {
    window_->SetName(name);
}

void TForm::SetAccessibleName(std::string_view name) {
    window_->SetAccessibleName(name);
}

void TForm::Announce(std::string_view message, const TControl* toldBy) {
    window_->Announce(message, toldBy);
}

}  // namespace kringelei::platform
