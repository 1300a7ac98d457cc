// When the system refuses another thread, a Start click creates nothing and the program
// goes on. The refusal is real: the process's limit on tasks is lowered before the clicks.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "gui_thread.h"
#include "ordinary_user.h"
#include "platform/thread.h"
#include "program_cases.h"

namespace {

using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::ProgramCase;
using kringelei::test::RunUntil;
using kringelei::test::ShowForm;

// The limit binds only users without the power to exceed it.
[[maybe_unused]] const bool ordinaryUser = kringelei::test::BecomeAnOrdinaryUser();

// The limit on tasks counts every task of the real user.
long TasksOfThisUser() {
    long tasks = 0;
    for (const auto& process : std::filesystem::directory_iterator("/proc")) {
        const std::string name = process.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;  // not a process: "self", "thread-self" and the like
        }
        std::error_code error;
        for (const auto& task :
             std::filesystem::directory_iterator(process.path() / "task", error)) {
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("Uid:", 0) == 0) {
                    tasks += std::stol(line.substr(4)) == static_cast<long>(getuid()) ? 1 : 0;
                    break;
                }
            }
        }
    }
    return tasks;
}

// Allows this user `more` tasks beyond those it has, for the rest of this process's life.
bool LimitTasks(long more) {
    rlimit tasks{};
    if (getrlimit(RLIMIT_NPROC, &tasks) != 0) {
        return false;
    }
    // Only the soft limit moves, so that the next case can raise it again.
    tasks.rlim_cur = std::min(tasks.rlim_max, static_cast<rlim_t>(TasksOfThisUser() + more));
    return setrlimit(RLIMIT_NPROC, &tasks) == 0;
}

using RefusedThreads = kringelei::test::ProgramTest<>;

TEST_P(RefusedThreads, ClicksBeyondTheLimitCreateNothing) {
    auto form = ShowForm(GetParam().program());
    std::array<int, 8> wipes{};
    for (int box = 1; box <= 8; ++box) {
        form->PaintBox(box).SetWipeObserver(
            [&wipes, box](const kringelei::platform::TCanvas&) { ++wipes[box - 1]; });
    }
    ASSERT_TRUE(LimitTasks(3));
    for (int box = 1; box <= 8; ++box) {
        ClickStart(*form, box);
    }
    const std::size_t running = form->Threads().RunningCount();
    // Lift the limit again for the next case however this one ends: the ended workers give
    // their tasks back.
    struct Lift {
        ~Lift() { EXPECT_TRUE(LimitTasks(64)); }
    } lift;
    ASSERT_GE(running, 1u);
    ASSERT_LE(running, 3u);
    // The window goes on answering, and the workers that exist, those of the first boxes,
    // go on stepping; the other boxes see nothing.
    const auto started = wipes.begin() + static_cast<std::ptrdiff_t>(running);
    EXPECT_TRUE(RunUntil(
        [&] { return std::all_of(wipes.begin(), started, [](int n) { return n >= 3; }); }));
    EXPECT_TRUE(std::all_of(started, wipes.end(), [](int n) { return n == 0; }));
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return form->Threads().RunningCount() == 0; }));
    form.reset();
    EXPECT_EQ(kringelei::platform::TThread::LiveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Both, RefusedThreads,
                         testing::Values(kringelei::test::kSynced, kringelei::test::kFast),
                         kringelei::test::ProgramName);

}  // namespace
