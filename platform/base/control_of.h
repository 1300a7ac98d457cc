#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace kringelei::platform {

// What every control does alike in a layer whose controls keep their designed place and
// their texts in a part of the layer's own (the Win32 and browser layers), as the interface's
// control `ControlKind`: `Layer` has Design(), SetNameOf, SetAccessibleNameOf and
// SetAccessibleDescriptionOf. Made from the argument of the layer's part and those of the
// control kind.
template <typename ControlKind, typename Layer>
class ControlOf : public ControlKind, public Layer {
  public:
    void SetName(std::string_view name) override { this->SetNameOf(name); }
    std::int32_t Width() const override { return this->Design().width; }
    std::int32_t Height() const override { return this->Design().height; }
    void SetAccessibleName(std::string_view name) override { this->SetAccessibleNameOf(name); }
    void SetAccessibleDescription(std::string_view description) override {
        this->SetAccessibleDescriptionOf(description);
    }

  protected:
    template <typename LayerArgument, typename... ControlArguments>
    explicit ControlOf(const LayerArgument& layer, ControlArguments&&... arguments)
        : ControlKind(std::forward<ControlArguments>(arguments)...), Layer(layer) {}
};

// The controls a form's window holds, for a layer whose controls are objects of their own
// (the Win32 and browser layers): they go with the window, the last made first, before the
// window itself goes. GUI thread only.
template <typename Control>
class KeptControls final {
  public:
    KeptControls() = default;
    KeptControls(const KeptControls&) = delete;
    KeptControls& operator=(const KeptControls&) = delete;
    ~KeptControls() { Clear(); }

    // Keeps `control` until the window goes.
    template <typename ControlKind>
    ControlKind& Adopt(std::unique_ptr<ControlKind> control) {
        ControlKind& adopted = *control;
        controls_.push_back(std::move(control));
        return adopted;
    }

    // Lets the controls go, the last made first.
    void Clear() {
        while (!controls_.empty()) {
            controls_.pop_back();
        }
    }

    auto begin() const { return controls_.begin(); }
    auto end() const { return controls_.end(); }

  private:
    std::vector<std::unique_ptr<Control>> controls_;
};

}  // namespace kringelei::platform
