// The browser layer, looked at from behind the interface: what only a page has.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/api/wake.h"
#include "platform/base/layer.h"

namespace {

// The module's memory is fixed: a thread's stack that finds no room for it would not be
// refused by the runtime, which takes whatever the allocation answers. So the layer must
// say no while a stack still fits, and yes again once the memory is free.
TEST(WebLayer, RoomForAThreadEndsBeforeTheMemoryDoes) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // A thread's stack (the link's default): it must still fit when the layer says no.
    constexpr std::size_t kStack = 256 * 1024;
    // More blocks than the memory holds, so that the loop ends by the layer's no.
    const std::size_t most = std::size_t{4} << 10;
    std::vector<std::unique_ptr<void, decltype(&std::free)>> blocks;
    blocks.reserve(most);
    ASSERT_TRUE(kringelei::platform::RoomForAnotherThread()) << "no room in a fresh page";
    while (kringelei::platform::RoomForAnotherThread() && blocks.size() < most) {
        void* block = std::malloc(kBlock);
        ASSERT_NE(block, nullptr) << "the memory ran out after " << blocks.size()
                                  << " MiB while the layer still had room for a thread";
        blocks.emplace_back(block, &std::free);
    }
    ASSERT_LT(blocks.size(), most) << "the layer never ran out of room";
    std::unique_ptr<void, decltype(&std::free)> stack(std::malloc(kStack), &std::free);
    EXPECT_NE(stack.get(), nullptr) << "the layer said no only after a stack no longer fit";
    stack.reset();
    blocks.clear();
    EXPECT_TRUE(kringelei::platform::RoomForAnotherThread()) << "no room once the memory is free";
}

}  // namespace
