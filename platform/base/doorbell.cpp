#include "platform/base/doorbell.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kringelei::platform {

namespace {

// The listed doorbells, as they were made. A doorbell that goes while they are delivered
// leaves a hole, removed once the round is over. GUI thread only.
struct Doorbells {
    std::vector<GuiThreadWake::Doorbell*> list;
    int delivering = 0;
    bool holes = false;
};

Doorbells& Listed() {
    static Doorbells doorbells;
    return doorbells;
}

}  // namespace

ListedDoorbell::ListedDoorbell(GuiThreadWake& wake) : Doorbell(wake) {
    Listed().list.push_back(this);
}

ListedDoorbell::~ListedDoorbell() {
    Doorbells& doorbells = Listed();
    const auto found = std::find(doorbells.list.begin(), doorbells.list.end(), this);
    if (found == doorbells.list.end()) {
        return;
    }
    if (doorbells.delivering > 0) {
        *found = nullptr;
        doorbells.holes = true;
    } else {
        doorbells.list.erase(found);
    }
}

bool ListedDoorbell::DeliverAll() {
    Doorbells& doorbells = Listed();
    bool delivered = false;
    ++doorbells.delivering;
    // By index: delivering may make doorbells (appended) or remove them. A wake raised
    // meanwhile rings again, for another round.
    for (std::size_t i = 0; i < doorbells.list.size(); ++i) {
        GuiThreadWake::Doorbell* doorbell = doorbells.list[i];
        if (doorbell != nullptr && doorbell->Deliver()) {
            delivered = true;
        }
    }
    if (--doorbells.delivering == 0 && doorbells.holes) {
        std::erase(doorbells.list, nullptr);
        doorbells.holes = false;
    }
    return delivered;
}

}  // namespace kringelei::platform
