// The main of the suites that need a GUI thread: the thread that runs the tests is the
// application's, and the tests turn its message loop themselves (gui_thread.h).
#include <gtest/gtest.h>

#include "platform/api/forms.h"
#include "support/gui_thread.h"

namespace {

kringelei::platform::TApplication* application = nullptr;

}  // namespace

kringelei::platform::TApplication& kringelei::test::Application() {
    return *application;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const kringelei::platform::ApplicationInfo info{
        .id = "kringelei-tests", .summary = "Tests.", .version = "0", .icon = nullptr};
    kringelei::platform::TApplication theApplication(argc, argv, info);
    application = &theApplication;
    const int status = RUN_ALL_TESTS();
    application = nullptr;
    return status;
}
