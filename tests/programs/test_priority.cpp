// Each program's workers give way to the desktop as the program asks, as the system reports
// it: the synchronised program's workers at nice 10, the fast program's at the normal
// priority (its GUI thread must not run before them). The suite runs as an ordinary user, who
// may lower a thread but never raise it again: a lowered thread then stays for later workers
// instead of ending at its low priority. Where the system refuses to lower a thread, the
// workers run as before and the program goes on: that refusal cannot be lifted again, so it
// is a suite of its own, this source built with KRINGELEI_PRIORITY_REFUSED.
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

#include "platform/api/thread.h"
#include "platform/testing/hooks.h"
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
    // Time it has run on a processor, in nanoseconds.
    std::uint64_t ran = 0;
};

// What a file of /proc holds.
std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// Every thread of this process, from /proc.
std::vector<Task> Tasks() {
    std::vector<Task> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string stat = Read(entry.path() / "stat");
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
        std::uint64_t ran = 0;
        if (values.size() < 39 || !(std::istringstream(Read(entry.path() / "schedstat")) >> ran)) {
            continue;
        }
        tasks.push_back({std::stol(entry.path().filename().string()), std::stoi(values[38]),
                         std::stoi(values[16]), ran});
    }
    return tasks;
}

const Task* Find(const std::vector<Task>& tasks, long tid) {
    const auto found = std::find_if(tasks.begin(), tasks.end(),
                                    [tid](const Task& task) { return task.tid == tid; });
    return found == tasks.end() ? nullptr : &*found;
}

// The threads besides the GUI thread that run while the boxes do: those that used a
// processor over a while. The workers spin, and the threads that wait for a worker, or for
// work of the toolkit's, use none.
std::vector<Task> BusyThreads() {
    const std::vector<Task> before = Tasks();
    kringelei::test::RunFor(std::chrono::milliseconds(200));
    std::vector<Task> busy;
    for (const Task& task : Tasks()) {
        const Task* earlier = Find(before, task.tid);
        if (task.tid != getpid() && earlier != nullptr && task.ran > earlier->ran + 100'000) {
            busy.push_back(task);
        }
    }
    return busy;
}

// Makes every call that could lower a thread's priority fail with EPERM, in every thread of
// this process from now on.
[[maybe_unused]] bool RefusePriorityChanges() {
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
    // The nice value the system runs every worker at; the GUI thread stays as it was.
    int nice;
};

void PrintTo(const PriorityCase& c, std::ostream* out) {
    *out << c.program.name;
}

// Windows of the programs whose sixteen boxes are all started and stopped.
class Boxes : public kringelei::test::WindowTest {
  protected:
    // Starts all sixteen boxes and has every worker step.
    void StartAll(TForm1& form) {
        for (auto& wipes : wipes_) {
            wipes = 0;
        }
        for (int box = 1; box <= TForm1::kBoxCount; ++box) {
            form.PaintBox(box).SetWipeObserver([this, box](const kringelei::platform::TCanvas&) {
                ++wipes_[static_cast<std::size_t>(box - 1)];
            });
        }
        ClickAllStarts(form);
        EXPECT_EQ(form.Threads().RunningCount(), 16u);
        // Every box steps, so every worker is past its start.
        ASSERT_TRUE(RunUntil([&] {
            return std::all_of(wipes_.begin(), wipes_.end(), [](const auto& n) { return n >= 2; });
        }));
    }

    static void EndAll(TForm1& form) {
        ClickEnde(form);
        ASSERT_TRUE(RunUntil([&] { return form.Threads().RunningCount() == 0; }));
    }

  private:
    std::array<std::atomic<int>, TForm1::kBoxCount> wipes_{};
};

class Priority : public Boxes, public testing::WithParamInterface<PriorityCase> {
  protected:
    static void SetUpTestSuite() {
#if defined(KRINGELEI_PRIORITY_REFUSED)
        ASSERT_TRUE(RefusePriorityChanges());
#endif
    }
};

// Starts all sixteen boxes and checks that every worker runs, scheduled as the system now
// reports, while the GUI thread stays as it was.
TEST_P(Priority, WorkersGiveWayAsTheProgramAsks) {
    const PriorityCase& c = GetParam();
    auto form = ShowForm(c.program.program());
    StartAll(*form);
    const std::vector<Task> busy = BusyThreads();
    EXPECT_EQ(busy.size(), 16u);
    for (const Task& task : busy) {
        EXPECT_EQ(task.policy, SCHED_OTHER) << "thread " << task.tid;
        EXPECT_EQ(task.nice, c.nice) << "thread " << task.tid;
    }
    const std::vector<Task> tasks = Tasks();
    const Task* gui = Find(tasks, getpid());
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->policy, SCHED_OTHER);
    EXPECT_EQ(gui->nice, 0);
    EndAll(*form);
    form.reset();
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), 0u);
}

#if !defined(KRINGELEI_PRIORITY_REFUSED)

// A thread lowered for a worker, which this user cannot raise again, does not end with its
// worker: its end would take, at its low priority, locks that a Start on the GUI thread waits
// for. The next workers run on those threads, and no thread is made for them.
TEST_F(Boxes, LoweredThreadsStayForLaterWorkers) {
    auto form = ShowForm(kringelei::test::kSynced.program());
    StartAll(*form);
    const std::vector<Task> first = BusyThreads();
    ASSERT_EQ(first.size(), 16u);
    EndAll(*form);
    kringelei::test::RunFor(std::chrono::milliseconds(50));
    const std::vector<Task> parked = Tasks();
    StartAll(*form);
    const std::vector<Task> second = BusyThreads();
    EndAll(*form);
    for (const Task& task : first) {
        EXPECT_NE(Find(parked, task.tid), nullptr) << "thread " << task.tid << " ended";
    }
    EXPECT_EQ(second.size(), 16u);
    for (const Task& task : second) {
        EXPECT_NE(Find(first, task.tid), nullptr) << "thread " << task.tid << " is new";
    }
}

#endif

#if defined(KRINGELEI_PRIORITY_REFUSED)
const auto kPriorityCases = testing::Values(PriorityCase{kringelei::test::kSynced, 0});
#else
const auto kPriorityCases = testing::Values(PriorityCase{kringelei::test::kSynced, 10},
                                            PriorityCase{kringelei::test::kFast, 0});
#endif

INSTANTIATE_TEST_SUITE_P(Programs, Priority, kPriorityCases,
                         [](const testing::TestParamInfo<PriorityCase>& info) {
                             return std::string(info.param.program.name);
                         });

}  // namespace
