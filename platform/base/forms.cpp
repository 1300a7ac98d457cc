#include "platform/api/forms.h"

#include "platform/base/form_window.h"
#include "platform/base/layer.h"

namespace kringelei::platform {

namespace {

// The first form's window made: closing it ends the message loop.
FormWindow* firstForm = nullptr;

}  // namespace

FormWindow::FormWindow(TForm::Window& native) : native_(native) {
    if (firstForm == nullptr) {
        firstForm = this;
    }
}

FormWindow::~FormWindow() {
    if (firstForm == this) {
        firstForm = nullptr;
    }
}

void FormWindow::Closed() {
    if (firstForm == this) {
        EndMessageLoop();
    }
}

TForm::TForm(const FormDesign& design) : window_(FormWindow::Make(*this, design)) {}

TForm::~TForm() {
    // The window goes with its controls; nothing it does on its way reaches the program.
    OnActivate = nullptr;
    window_.reset();
}

TForm::Window& TForm::Native() {
    return window_->Native();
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
