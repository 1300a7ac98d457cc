// Linux refuses a new thread when the user's limit on tasks (RLIMIT_NPROC) is reached. The
// limit binds only users without the power to exceed it, so run as root the suite becomes
// nobody before its main begins.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

}  // namespace

namespace kringelei::test {

bool LimitNewThreads(long more) {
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
