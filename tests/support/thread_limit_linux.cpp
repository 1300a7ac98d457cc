// Linux refuses a new thread when the user's limit on tasks (RLIMIT_NPROC) is reached. The
// limit binds only users without the power to exceed it, so run as root the suite becomes
// nobody before its main begins.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "support/ordinary_user.h"
#include "support/thread_limit.h"

namespace {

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

long ThreadsOfThisProcess() {
    long threads = 0;
    std::error_code error;
    for (auto task = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
        ++threads;
    }
    return threads;
}

// A worker's thread ends a moment after it has left its host, which the host no longer waits
// for. Counted before it ends, it would leave room for one thread more once gone: the count
// is taken once this process's threads have stayed as many for a while.
void LetEndingThreadsEnd() {
    using namespace std::chrono_literals;
    const auto patience = std::chrono::steady_clock::now() + 10s;
    long threads = ThreadsOfThisProcess();
    for (int steady = 0; steady < 20 && std::chrono::steady_clock::now() < patience;) {
        std::this_thread::sleep_for(5ms);
        const long now = ThreadsOfThisProcess();
        steady = now == threads ? steady + 1 : 0;
        threads = now;
    }
}

}  // namespace

namespace kringelei::test {

bool LimitNewThreads(long more) {
    LetEndingThreadsEnd();
    rlimit tasks{};
    if (getrlimit(RLIMIT_NPROC, &tasks) != 0) {
        return false;
    }
    // Only the soft limit moves, so that it can be raised again.
    tasks.rlim_cur = std::min(tasks.rlim_max, static_cast<rlim_t>(TasksOfThisUser() + more));
    return setrlimit(RLIMIT_NPROC, &tasks) == 0;
}

bool LiftThreadLimit() {
    rlimit tasks{};
    if (getrlimit(RLIMIT_NPROC, &tasks) != 0) {
        return false;
    }
    tasks.rlim_cur = tasks.rlim_max;
    return setrlimit(RLIMIT_NPROC, &tasks) == 0;
}

}  // namespace kringelei::test
