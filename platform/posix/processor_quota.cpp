#include "platform/posix/processor_quota.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kringelei::platform::detail {
namespace {

namespace fs = std::filesystem;

// The whole of a file of /proc or of a cgroup; none where it cannot be opened or read (it
// is missing, not a file, or not ours to read). Read with the system's calls alone: these
// files are read each time a thread host is made, and are small.
std::optional<std::string> ReadFile(const fs::path& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(file, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            close(file);
            if (got < 0) {
                return std::nullopt;
            }
            return text;
        }
    }
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = text.find_first_not_of(separators, at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        parts.push_back(text.substr(start, end - start));
        at = end;
    }
    return parts;
}

bool HasPart(std::string_view list, std::string_view part) {
    const std::vector<std::string_view> parts = Split(list, ",");
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

// A whole number that is all of `text`.
template <typename Number>
std::optional<Number> ReadNumber(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// `quota` microseconds of processor time in every `period`: as many processors as it takes
// to use them, at least 1.
std::optional<unsigned> Processors(std::uint64_t quota, std::uint64_t period) {
    if (period == 0) {
        return std::nullopt;
    }
    const std::uint64_t processors = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(processors, 1, std::numeric_limits<unsigned>::max()));
}

// cgroup v2: "<quota> <period>", or "max <period>" for no quota.
std::optional<unsigned> QuotaOfV2(const fs::path& cgroup) {
    const std::optional<std::string> text = ReadFile(cgroup / "cpu.max");
    if (!text) {
        return std::nullopt;
    }
    const std::vector<std::string_view> fields = Split(*text, " \t\n");
    if (fields.size() != 2 || fields[0] == "max") {
        return std::nullopt;
    }
    const auto quota = ReadNumber<std::uint64_t>(fields[0]);
    const auto period = ReadNumber<std::uint64_t>(fields[1]);
    return quota && period ? Processors(*quota, *period) : std::nullopt;
}

// A file that holds one whole number and nothing else but blanks.
template <typename Number>
std::optional<Number> ReadNumberFile(const fs::path& path) {
    const std::optional<std::string> text = ReadFile(path);
    if (!text) {
        return std::nullopt;
    }
    const std::vector<std::string_view> fields = Split(*text, " \t\n");
    return fields.size() == 1 ? ReadNumber<Number>(fields[0]) : std::nullopt;
}

// cgroup v1: the quota in one file, -1 for none, the period in another.
std::optional<unsigned> QuotaOfV1(const fs::path& cgroup) {
    const auto quota = ReadNumberFile<std::int64_t>(cgroup / "cpu.cfs_quota_us");
    if (!quota || *quota < 0) {
        return std::nullopt;
    }
    const auto period = ReadNumberFile<std::uint64_t>(cgroup / "cpu.cfs_period_us");
    return period ? Processors(static_cast<std::uint64_t>(*quota), *period) : std::nullopt;
}

// A path of the mount table, whose blanks and backslashes come as octal escapes ("\040").
std::string Unescaped(std::string_view text) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 3 < text.size() && octal(text[at + 1]) &&
            octal(text[at + 2]) && octal(text[at + 3])) {
            plain += static_cast<char>((text[at + 1] - '0') * 64 + (text[at + 2] - '0') * 8 +
                                       (text[at + 3] - '0'));
            at += 3;
        } else {
            plain += text[at];
        }
    }
    return plain;
}

// A hierarchy of cgroups as one line of /proc/self/mountinfo mounts it: the cgroup it shows
// at its top, and the folder it is mounted on.
struct Mount {
    std::string root;
    std::string point;
};

enum class Version { kV1, kV2 };

// The mounts of cgroup v2, or of the cgroup v1 hierarchy with the cpu controller (alone or
// with others, "cpu,cpuacct"; never "cpuset" or "cpuacct" alone), in the mount table's order.
std::vector<Mount> MountsOf(std::string_view mountinfo, Version version) {
    std::vector<Mount> mounts;
    for (const std::string_view line : Split(mountinfo, "\n")) {
        const std::vector<std::string_view> fields = Split(line, " ");
        // id, parent, device, root, mount point, options, optional fields, "-", type,
        // source, the file system's options.
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 6 || dash < fields.begin() + 6 || fields.end() - dash < 4) {
            continue;
        }
        const std::string_view type = dash[1];
        const bool ours = version == Version::kV2 ? type == "cgroup2"
                                                  : type == "cgroup" && HasPart(dash[3], "cpu");
        if (ours) {
            mounts.push_back(Mount{Unescaped(fields[3]), Unescaped(fields[4])});
        }
    }
    return mounts;
}

// The process's cgroup in the hierarchy, as /proc/self/cgroup names it: the line "0::<path>"
// for cgroup v2, the line whose controllers include cpu for v1.
std::optional<std::string_view> CgroupOf(std::string_view cgroups, Version version) {
    for (const std::string_view line : Split(cgroups, "\n")) {
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool ours = version == Version::kV2 ? id == "0" && controllers.empty()
                                                  : HasPart(controllers, "cpu");
        if (ours) {
            return line.substr(second + 1);
        }
    }
    return std::nullopt;
}

// The smallest quota of the cgroup `path` and its ancestors in one hierarchy, read in the
// first of its mounts that shows the cgroup: one mounted from an ancestor of it, or from
// itself. A mount of another part of the hierarchy shows nothing of it, and a path that
// climbs out (a cgroup outside the cgroup namespace, "/../..") is read nowhere.
std::optional<unsigned> QuotaInHierarchy(const fs::path& root, std::string_view path,
                                         const std::vector<Mount>& mounts, Version version) {
    const std::vector<std::string_view> steps = Split(path, "/");
    if (path.empty() || path.front() != '/' ||
        std::find(steps.begin(), steps.end(), "..") != steps.end()) {
        return std::nullopt;
    }
    for (const Mount& mount : mounts) {
        const std::vector<std::string_view> mountSteps = Split(mount.root, "/");
        if (mount.root.empty() || mount.root.front() != '/' || mountSteps.size() > steps.size() ||
            !std::equal(mountSteps.begin(), mountSteps.end(), steps.begin())) {
            continue;
        }
        // The mount's folder, then the cgroups from it down to the process's.
        std::vector<fs::path> cgroups{root / fs::path(mount.point).relative_path()};
        for (auto step = steps.begin() + static_cast<std::ptrdiff_t>(mountSteps.size());
             step != steps.end(); ++step) {
            cgroups.push_back(cgroups.back() / *step);
        }
        std::optional<unsigned> smallest;
        for (const fs::path& cgroup : cgroups) {
            const std::optional<unsigned> quota =
                version == Version::kV2 ? QuotaOfV2(cgroup) : QuotaOfV1(cgroup);
            if (quota && (!smallest || *quota < *smallest)) {
                smallest = quota;
            }
        }
        return smallest;
    }
    return std::nullopt;
}

}  // namespace

// Both versions are read. A controller is in one hierarchy at a time, so at most one of
// them holds the quotas; a system may mount both (cgroup v2 beside v1 hierarchies, the cpu
// controller in one of those), and only the version that has the controller has the files.
std::optional<unsigned> ProcessorsOfTheCgroupQuota(const fs::path& root) {
    const std::optional<std::string> cgroups = ReadFile(root / "proc/self/cgroup");
    if (!cgroups) {
        return std::nullopt;
    }
    const std::optional<std::string> mountinfo = ReadFile(root / "proc/self/mountinfo");
    if (!mountinfo) {
        return std::nullopt;
    }
    std::optional<unsigned> smallest;
    for (const Version version : {Version::kV2, Version::kV1}) {
        const std::optional<std::string_view> path = CgroupOf(*cgroups, version);
        if (!path) {
            continue;
        }
        const std::optional<unsigned> quota =
            QuotaInHierarchy(root, *path, MountsOf(*mountinfo, version), version);
        if (quota && (!smallest || *quota < *smallest)) {
            smallest = quota;
        }
    }
    return smallest;
}

}  // namespace kringelei::platform::detail
