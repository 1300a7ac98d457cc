#pragma once

// The processor time a process's cgroups grant it, in whole processors: for
// ProcessorsOfThisProcess (scheduling.cpp), and for the tests, which read it from a folder
// of their own. Not part of the platform's interface.

#include <filesystem>
#include <optional>

namespace kringelei::platform::detail {

// How many processors' time the cgroups of this process grant it, as read under `root` ("/"
// for the system itself): its /proc/self/cgroup names the process's cgroups, its
// /proc/self/mountinfo where their hierarchies are mounted (under `root` too). The quota of
// each cgroup from the process's own up to the root of what is mounted counts, the smallest:
// cgroup v2's cpu.max, cgroup v1's cpu.cfs_quota_us over cpu.cfs_period_us in the hierarchy
// of the cpu controller. A quota is rounded up to whole processors, and is at least 1. None
// where no cgroup has a quota, or none can be read.
std::optional<unsigned> ProcessorsOfTheCgroupQuota(const std::filesystem::path& root);

}  // namespace kringelei::platform::detail
