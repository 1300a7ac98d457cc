// The probe's Complaints (support/probe.h) for a windowing layer whose toolkit gives no
// warnings of its own, such as GDI's and the browser layer's own raster: there is nothing to
// hear. Such a layer's probe builds this file beside its own.
#include <memory>
#include <string>
#include <vector>

#include "support/probe.h"

namespace kringelei::test::probe {

struct Complaints::Native {};

Complaints::Complaints() : native_(std::make_unique<Native>()) {}

Complaints::~Complaints() = default;

std::vector<std::string> Complaints::Heard() const {
    return {};
}

}  // namespace kringelei::test::probe
