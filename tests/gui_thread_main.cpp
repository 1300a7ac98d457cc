// The main of the suites that need a GUI thread: the thread that runs the tests is the
// application's, and the tests turn its message loop themselves (gui_thread.h).
#include <gtest/gtest.h>

#include "platform/forms.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const kringelei::platform::ApplicationInfo info{
        .id = "kringelei-tests", .summary = "Tests.", .version = "0", .icon = nullptr};
    kringelei::platform::TApplication application(argc, argv, info);
    return RUN_ALL_TESTS();
}
