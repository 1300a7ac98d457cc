// The processors a process counts on Linux: no more than its affinity allows, and no more
// than the processor time its cgroups grant it.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/wake.h"

namespace {

namespace fs = std::filesystem;

// Writes `text` to a file that exists, such as a cgroup's: the kernel answers a value it
// refuses in the write itself. The error, or empty.
std::string WriteExisting(const fs::path& path, const std::string& text) {
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        return path.string() + ": " + std::strerror(errno);
    }
    const ssize_t written = write(file, text.data(), text.size());
    const int error = errno;
    close(file);
    if (written != static_cast<ssize_t>(text.size())) {
        return path.string() + " <- " + text + ": " + std::strerror(error);
    }
    return {};
}

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The hierarchy of cgroups that holds the cpu controller, found in the mount table: a
// cgroup v2 one whose root offers it, or else the cgroup v1 one it is mounted with. Only a
// mount of the hierarchy's own root will do, so that a cgroup made in its folder lies right
// under the root.
struct CpuHierarchy {
    fs::path top;
    bool v2 = false;
};

std::optional<CpuHierarchy> FindCpuHierarchy() {
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        fields >> id >> parent >> device >> root >> point >> options;
        while (fields >> field && field != "-") {
        }
        std::string type, source, super;
        fields >> type >> source >> super;
        if (root != "/") {
            continue;
        }
        if (type == "cgroup2") {
            std::istringstream offered(ReadAll(fs::path(point) / "cgroup.controllers"));
            for (std::string controller; offered >> controller;) {
                if (controller == "cpu") {
                    return CpuHierarchy{point, true};
                }
            }
        }
        if (type == "cgroup" && ("," + super + ",").find(",cpu,") != std::string::npos) {
            return CpuHierarchy{point, false};
        }
    }
    return std::nullopt;
}

unsigned AffinityCount() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 0;
}

// A cgroup right under the cpu hierarchy's root with a quota of one processor's time (100 ms
// every 100 ms), and one inside it with no quota of its own; both go when it does.
class OneProcessorCgroup {
  public:
    explicit OneProcessorCgroup(const CpuHierarchy& hierarchy)
        : hierarchy_(hierarchy),
          outer_(hierarchy.top / Numbered("kringelei-processors-", getpid())),
          inner_(outer_ / "inner") {
        std::error_code error;
        if (hierarchy.v2 && !HasWord(ReadAll(hierarchy.top / "cgroup.subtree_control"), "cpu")) {
            if (error_ = WriteExisting(hierarchy.top / "cgroup.subtree_control", "+cpu");
                !error_.empty()) {
                return;
            }
            enabledAtTop_ = true;
        }
        if (!fs::create_directory(outer_, error)) {
            error_ = outer_.string() + ": " + error.message();
            return;
        }
        if (hierarchy.v2) {
            // The inner cgroup gets a cpu.max of its own, "max": no quota there.
            error_ = WriteExisting(outer_ / "cgroup.subtree_control", "+cpu");
            if (error_.empty()) {
                error_ = WriteExisting(outer_ / "cpu.max", "100000 100000");
            }
        } else {
            error_ = WriteExisting(outer_ / "cpu.cfs_period_us", "100000");
            if (error_.empty()) {
                error_ = WriteExisting(outer_ / "cpu.cfs_quota_us", "100000");
            }
        }
        if (error_.empty() && !fs::create_directory(inner_, error)) {
            error_ = inner_.string() + ": " + error.message();
        }
    }
    ~OneProcessorCgroup() {
        rmdir(inner_.c_str());
        rmdir(outer_.c_str());
        if (enabledAtTop_) {
            static_cast<void>(WriteExisting(hierarchy_.top / "cgroup.subtree_control", "-cpu"));
        }
    }
    OneProcessorCgroup(const OneProcessorCgroup&) = delete;
    OneProcessorCgroup& operator=(const OneProcessorCgroup&) = delete;

    // Why it could not be made, or empty.
    const std::string& Error() const { return error_; }
    const fs::path& Inner() const { return inner_; }
    // The inner cgroup as /proc/<pid>/cgroup names it.
    std::string InnerName() const {
        return (fs::path("/") / inner_.lexically_relative(hierarchy_.top)).string();
    }

  private:
    static std::string Numbered(std::string name, pid_t number) {
        name += std::to_string(number);
        return name;
    }
    static bool HasWord(const std::string& text, const std::string& word) {
        std::istringstream words(text);
        for (std::string each; words >> each;) {
            if (each == word) {
                return true;
            }
        }
        return false;
    }

    CpuHierarchy hierarchy_;
    fs::path outer_;
    fs::path inner_;
    bool enabledAtTop_ = false;
    std::string error_;
};

// A process whose cgroup's parent grants it one processor's time counts one processor,
// though its affinity allows more: more threads that wait by spinning would only spin
// against the quota. The process is a child, moved into the cgroup before it counts, so
// that the suite itself runs unhindered. The suite starts no threads, so the child may do
// what the count does after the fork.
TEST(ProcessorsOfThisProcess, AreNoMoreThanTheCgroupsQuotaGrants) {
    ASSERT_GE(AffinityCount(), 2u) << "the affinity must allow more than the quota";
    const std::optional<CpuHierarchy> hierarchy = FindCpuHierarchy();
    ASSERT_TRUE(hierarchy) << "no cgroup hierarchy with the cpu controller is mounted";
    const OneProcessorCgroup cgroup(*hierarchy);
    ASSERT_EQ(cgroup.Error(), "") << "the cgroup could not be made (root is needed)";

    int go[2];
    int answer[2];
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(go[1]);
        close(answer[0]);
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) {
            _exit(2);
        }
        const unsigned seen = kringelei::platform::ProcessorsOfThisProcess();
        _exit(write(answer[1], &seen, sizeof seen) == sizeof seen ? 0 : 3);
    }
    close(go[0]);
    close(answer[1]);
    const std::string moved = WriteExisting(cgroup.Inner() / "cgroup.procs", std::to_string(child));
    const std::string where = ReadAll(fs::path("/proc") / std::to_string(child) / "cgroup");
    if (moved.empty()) {
        std::string line = ":";
        line += cgroup.InnerName();
        line += '\n';
        EXPECT_NE(where.find(line), std::string::npos) << where;
        EXPECT_EQ(write(go[1], "!", 1), 1);
    }
    close(go[1]);
    unsigned seen = 0;
    const ssize_t got = read(answer[0], &seen, sizeof seen);
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(moved, "");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof seen));
    EXPECT_EQ(seen, 1u) << "in " << cgroup.InnerName() << ", with an affinity of "
                        << AffinityCount();
}

}  // namespace
