// Each program's workers give way to the desktop as the program asks, as the system reports
// it: the synchronised program's workers in the idle scheduling class, the fast program's at
// the normal priority (its GUI thread must not run before them). Where the system refuses
// the idle class, the workers run as before and the program goes on. The refusal is real: a
// seccomp filter makes the calls that change a thread's priority fail, for the rest of this
// process's life, so that case is the table's last row.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "support/gui_thread.h"
#include "support/ordinary_user.h"
#include "support/program_cases.h"

namespace {

using kringelei::test::ClickAllStarts;
using kringelei::test::ClickEnde;
using kringelei::test::ProgramCase;
using kringelei::test::RunUntil;
using kringelei::test::ShowForm;
using kringelei::window::TForm1;

// The programs run as ordinary users, who may put their own threads in the idle class.
[[maybe_unused]] const bool ordinaryUser = kringelei::test::BecomeAnOrdinaryUser();

// A thread of this process as the system schedules it.
struct Task {
    long tid = 0;
    int policy = -1;  // SCHED_OTHER, SCHED_IDLE, ...
    int nice = 0;
};

// Every thread of this process, from /proc.
std::vector<Task> Tasks() {
    std::vector<Task> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), {});
        // The thread's name, in parentheses, may hold spaces; the fields after it do not.
        const std::size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(nameEnd + 2));
        std::vector<std::string> values;
        for (std::string value; fields >> value;) {
            values.push_back(value);
        }
        // Counted from the state, field 3: nice is field 19, policy field 41.
        if (values.size() < 39) {
            continue;
        }
        tasks.push_back({std::stol(entry.path().filename().string()), std::stoi(values[38]),
                         std::stoi(values[16])});
    }
    return tasks;
}

// The threads of `tasks` scheduled with `policy` at `nice` that are not among `earlier`: those
// made since. Threads of earlier cases may still be leaving meanwhile, so a count taken before
// would not do.
std::size_t CountNew(const std::vector<Task>& tasks, const std::vector<Task>& earlier, int policy,
                     int nice) {
    std::size_t count = 0;
    for (const Task& task : tasks) {
        const bool isNew = std::none_of(earlier.begin(), earlier.end(),
                                        [&](const Task& old) { return old.tid == task.tid; });
        count += isNew && task.policy == policy && task.nice == nice ? 1 : 0;
    }
    return count;
}

const Task* MainThread(const std::vector<Task>& tasks) {
    for (const Task& task : tasks) {
        if (task.tid == getpid()) {
            return &task;
        }
    }
    return nullptr;
}

// Makes every call that could lower a thread's priority fail with EPERM, in every thread of
// this process from now on.
bool RefusePriorityChanges() {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | EPERM;
    constexpr std::array<std::uint32_t, 4> kCalls = {SYS_sched_setscheduler, SYS_sched_setparam,
                                                     SYS_sched_setattr, SYS_setpriority};
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (std::uint32_t call : kCalls) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, kRefuse));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

struct PriorityCase {
    ProgramCase program;
    // How the system schedules every worker; the GUI thread stays as it was.
    int policy;
    // Whether the system refuses every change of a thread's priority, from this case on.
    bool refused;
};

void PrintTo(const PriorityCase& c, std::ostream* out) {
    *out << c.program.name << (c.refused ? " where the system refuses" : "");
}

class Priority : public kringelei::test::ProgramTest<PriorityCase> {};

// Starts all sixteen boxes and checks that every worker runs, scheduled as the system now
// reports, while the GUI thread stays as it was.
TEST_P(Priority, WorkersGiveWayAsTheProgramAsks) {
    const PriorityCase& c = GetParam();
    if (c.refused) {
        static const bool refused = RefusePriorityChanges();
        ASSERT_TRUE(refused);
    }
    constexpr int kNice = 0;
    auto form = ShowForm(c.program.program());
    const std::vector<Task> before = Tasks();
    std::array<int, TForm1::kBoxCount> wipes{};
    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        form->PaintBox(box).SetWipeObserver([&wipes, box](const kringelei::platform::TCanvas&) {
            ++wipes[static_cast<std::size_t>(box - 1)];
        });
    }
    ClickAllStarts(*form);
    EXPECT_EQ(form->Threads().RunningCount(), 16u);
    // Every box steps, so every worker is past its start.
    ASSERT_TRUE(RunUntil(
        [&] { return std::all_of(wipes.begin(), wipes.end(), [](int n) { return n >= 2; }); }));
    const std::vector<Task> tasks = Tasks();
    EXPECT_EQ(CountNew(tasks, before, c.policy, kNice), 16u);
    const Task* gui = MainThread(tasks);
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->policy, SCHED_OTHER);
    EXPECT_EQ(gui->nice, 0);
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return form->Threads().RunningCount() == 0; }));
    form.reset();
    EXPECT_EQ(kringelei::platform::TThread::LiveCount(), 0u);
}

// In this order: the refusal cannot be lifted again.
INSTANTIATE_TEST_SUITE_P(Programs, Priority,
                         testing::Values(PriorityCase{kringelei::test::kSynced, SCHED_IDLE, false},
                                         PriorityCase{kringelei::test::kFast, SCHED_OTHER, false},
                                         PriorityCase{kringelei::test::kSynced, SCHED_OTHER, true}),
                         [](const testing::TestParamInfo<PriorityCase>& info) {
                             return std::string(info.param.program.name) +
                                    (info.param.refused ? "RefusedByTheSystem" : "");
                         });

}  // namespace
