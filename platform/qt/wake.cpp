#include "platform/wake.h"

#include <utility>

#include "platform/qt/gui_wake.h"

namespace kringelei::platform {

class GuiThreadWake::Native {
  public:
    explicit Native(std::function<void()> woken) : wake(std::move(woken)) {}
    GuiWake wake;
};

GuiThreadWake::GuiThreadWake(std::function<void()> woken)
    : native_(std::make_unique<Native>(std::move(woken))) {}

GuiThreadWake::~GuiThreadWake() = default;

void GuiThreadWake::Wake() {
    native_->wake.Wake();
}

}  // namespace kringelei::platform
