// The processors a process counts on Linux: no more than its affinity allows, and no more
// than the processor time its cgroups grant it.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/api/wake.h"
#include "platform/base/layer.h"
#include "platform/posix/processor_quota.h"

namespace {

namespace fs = std::filesystem;

// A file of a fixture, as the system would have it, at its path under the fixture's root.
struct FixtureFile {
    const char* path;
    // Null: a folder in its place, which cannot be read as a file.
    const char* text;
};

struct QuotaCase {
    const char* name;
    std::vector<FixtureFile> files;
    // The processors the quota grants; none for no quota.
    std::optional<unsigned> processors;
};

void PrintTo(const QuotaCase& c, std::ostream* out) {
    *out << c.name;
}

// cgroup v2 alone, where systemd mounts it.
constexpr const char* kV2Mounted =
    "25 30 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "30 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";
constexpr const char* kInAScope = "0::/app.slice/kringelei.scope\n";
constexpr const char* kScope = "sys/fs/cgroup/app.slice/kringelei.scope/cpu.max";
constexpr const char* kSlice = "sys/fs/cgroup/app.slice/cpu.max";

// cgroup v1 hierarchies, the cpu controller's shared with cpuacct, and cgroup v2 beside them
// with no controller of its own.
constexpr const char* kV1Mounted =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuset rw,relatime shared:8 - cgroup cgroup rw,cpuset\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:7 - cgroup cgroup "
    "rw,cpu,cpuacct\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime shared:9 - cgroup2 cgroup2 rw\n";
constexpr const char* kInAService = "3:cpuset:/\n2:cpu,cpuacct:/service/worker\n0::/\n";
constexpr const char* kWorkerQuota = "sys/fs/cgroup/cpu,cpuacct/service/worker/cpu.cfs_quota_us";
constexpr const char* kWorkerPeriod = "sys/fs/cgroup/cpu,cpuacct/service/worker/cpu.cfs_period_us";
constexpr const char* kServiceQuota = "sys/fs/cgroup/cpu,cpuacct/service/cpu.cfs_quota_us";
constexpr const char* kServicePeriod = "sys/fs/cgroup/cpu,cpuacct/service/cpu.cfs_period_us";

constexpr const char* kCgroups = "proc/self/cgroup";
constexpr const char* kMounts = "proc/self/mountinfo";

const std::vector<QuotaCase> kQuotaCases{
    {"V2OneProcessor",
     {{kCgroups, kInAScope}, {kMounts, kV2Mounted}, {kScope, "100000 100000\n"}},
     1},
    {"V2RoundedUpToWholeProcessors",
     {{kCgroups, kInAScope}, {kMounts, kV2Mounted}, {kScope, "150000 100000\n"}},
     2},
    {"V2LessThanOneProcessorIsOne",
     {{kCgroups, kInAScope}, {kMounts, kV2Mounted}, {kScope, "20000 100000\n"}},
     1},
    {"V2Max", {{kCgroups, kInAScope}, {kMounts, kV2Mounted}, {kScope, "max 100000\n"}}, {}},
    {"V2SmallestIsAnAncestors",
     {{kCgroups, kInAScope},
      {kMounts, kV2Mounted},
      {kScope, "300000 100000\n"},
      {kSlice, "150000 100000\n"},
      {"sys/fs/cgroup/cpu.max", "400000 100000\n"}},
     2},
    {"V2SmallestIsItsOwn",
     {{kCgroups, kInAScope},
      {kMounts, kV2Mounted},
      {kScope, "100000 100000\n"},
      {kSlice, "400000 100000\n"}},
     1},
    {"V2NoQuotaFile", {{kCgroups, kInAScope}, {kMounts, kV2Mounted}}, {}},
    // Read where the mount table says, not where systemd mounts it.
    {"V2MountedElsewhere",
     {{kCgroups, kInAScope},
      {kMounts, "40 25 0:26 / /run/cg rw,relatime - cgroup2 cgroup2 rw\n"},
      {"run/cg/app.slice/kringelei.scope/cpu.max", "200000 100000\n"},
      {kScope, "100000 100000\n"}},
     2},
    {"V2MountPointWithABlank",
     {{kCgroups, kInAScope},
      {kMounts, "40 25 0:26 / /run/k\\040cg rw,relatime - cgroup2 cgroup2 rw\n"},
      {"run/k cg/app.slice/kringelei.scope/cpu.max", "100000 100000\n"}},
     1},
    // A container's own cgroup mounted as the root of what it sees.
    {"V2MountOfTheContainersCgroup",
     {{kCgroups, "0::/docker/abc/worker\n"},
      {kMounts, "30 25 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
      {"sys/fs/cgroup/worker/cpu.max", "max 100000\n"},
      {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
     1},
    // The mount shows another cgroup than the process's, whose name merely begins alike.
    {"V2MountOfAnotherCgroup",
     {{kCgroups, "0::/docker/abc\n"},
      {kMounts, "30 25 0:26 /docker/ab /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
      {"sys/fs/cgroup/cpu.max", "100000 100000\n"},
      {"sys/fs/cgroup/c/cpu.max", "100000 100000\n"}},
     {}},
    // A process outside the cgroup namespace it looks from.
    {"V2CgroupOutsideTheNamespace",
     {{kCgroups, "0::/../outside\n"},
      {kMounts, kV2Mounted},
      {"sys/fs/cgroup/cgroup.controllers", "cpu\n"},
      {"sys/fs/outside/cpu.max", "100000 100000\n"}},
     {}},
    {"V2UnreadableQuotaOfItsOwn",
     {{kCgroups, kInAScope}, {kMounts, kV2Mounted}, {kScope, nullptr}, {kSlice, "200000 100000\n"}},
     2},
    {"V2MalformedQuotasLeftAside",
     {{kCgroups, kInAScope},
      {kMounts, kV2Mounted},
      {kScope, "100000\n"},
      {kSlice, "100000 0\n"},
      {"sys/fs/cgroup/cpu.max", "-100000 100000\n"}},
     {}},
    {"V2MalformedQuotaBelowAGoodOne",
     {{kCgroups, kInAScope},
      {kMounts, kV2Mounted},
      {kScope, "lots 100000\n"},
      {kSlice, "300000 100000\n"}},
     3},
    {"V1TwoProcessors",
     {{kCgroups, kInAService},
      {kMounts, kV1Mounted},
      {kWorkerQuota, "200000\n"},
      {kWorkerPeriod, "100000\n"}},
     2},
    {"V1NoQuota",
     {{kCgroups, kInAService},
      {kMounts, kV1Mounted},
      {kWorkerQuota, "-1\n"},
      {kWorkerPeriod, "100000\n"}},
     {}},
    {"V1SmallestIsAnAncestors",
     {{kCgroups, kInAService},
      {kMounts, kV1Mounted},
      {kWorkerQuota, "-1\n"},
      {kWorkerPeriod, "100000\n"},
      {kServiceQuota, "50000\n"},
      {kServicePeriod, "100000\n"}},
     1},
    {"V1PeriodMissing",
     {{kCgroups, kInAService}, {kMounts, kV1Mounted}, {kWorkerQuota, "100000\n"}},
     {}},
    {"V1UnreadablePeriod",
     {{kCgroups, kInAService},
      {kMounts, kV1Mounted},
      {kWorkerQuota, "100000\n"},
      {kWorkerPeriod, nullptr}},
     {}},
    // cpuacct and cpuset are other controllers than cpu, whatever their folders hold.
    {"V1OnlyTheCpuControllersHierarchy",
     {{kCgroups, "4:cpuacct:/a\n3:cpuset:/a\n2:cpu:/b\n"},
      {kMounts,
       "37 36 0:33 / /sys/fs/cgroup/cpuacct rw - cgroup cgroup rw,cpuacct\n"
       "38 36 0:34 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n"
       "39 36 0:35 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"},
      {"sys/fs/cgroup/cpuacct/a/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpuacct/a/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpuacct/b/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpuacct/b/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpuset/a/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpuset/a/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpuset/b/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpuset/b/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/cpu/b/cpu.cfs_quota_us", "300000\n"},
      {"sys/fs/cgroup/cpu/b/cpu.cfs_period_us", "100000\n"}},
     3},
    // cgroup v2 is mounted too, but the cpu controller and its quota are v1's.
    {"V1BesideV2WithoutTheController",
     {{kCgroups, kInAService},
      {kMounts, kV1Mounted},
      {"sys/fs/cgroup/unified/cgroup.controllers", "\n"},
      {kWorkerQuota, "100000\n"},
      {kWorkerPeriod, "100000\n"}},
     1},
    {"NoCgroupsFile", {{kMounts, kV2Mounted}, {kScope, "100000 100000\n"}}, {}},
    {"UnreadableCgroupsFile",
     {{kCgroups, nullptr}, {kMounts, kV2Mounted}, {kScope, "100000 100000\n"}},
     {}},
    {"NoMountTable", {{kCgroups, kInAScope}, {kScope, "100000 100000\n"}}, {}},
};

// A folder of its own for a case's files, gone with it.
class Fixture {
  public:
    explicit Fixture(const std::vector<FixtureFile>& files) {
        std::string folder = (fs::temp_directory_path() / "kringelei-quota-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) {
            return;
        }
        root_ = folder;
        for (const FixtureFile& file : files) {
            const fs::path path = root_ / file.path;
            if (file.text == nullptr) {
                fs::create_directories(path);
            } else {
                fs::create_directories(path.parent_path());
                std::ofstream(path) << file.text;
            }
        }
    }
    ~Fixture() {
        std::error_code error;
        if (!root_.empty()) {
            fs::remove_all(root_, error);
        }
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // Empty where it could not be made.
    const fs::path& Root() const { return root_; }

  private:
    fs::path root_;
};

class CgroupQuota : public testing::TestWithParam<QuotaCase> {};

TEST_P(CgroupQuota, GrantsTheProcessorsItsFilesSay) {
    const QuotaCase& c = GetParam();
    const Fixture fixture(c.files);
    ASSERT_FALSE(fixture.Root().empty());
    EXPECT_EQ(kringelei::platform::detail::ProcessorsOfTheCgroupQuota(fixture.Root()),
              c.processors);
}

INSTANTIATE_TEST_SUITE_P(Files, CgroupQuota, testing::ValuesIn(kQuotaCases),
                         [](const testing::TestParamInfo<QuotaCase>& info) {
                             return std::string(info.param.name);
                         });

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
