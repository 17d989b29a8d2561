/*
 * Holds the description of the system a report was written on: the operating system, its version
 * and optional build, the architecture, the processor and an optional time stamp. Every field is
 * set once by the constructor and only read afterwards through getters that return const
 * references or plain values.
 */
#pragma once

#include "crashcapture/TQCrashReportProcessorInfo.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace tqcrash {

// The explicit numbers are what a report stores, so none may be renumbered; the writer's Linux
// constant is 5 and must stay equal to Linux here.
enum class TQCrashReportOperatingSystem : int {
    MacOSX = 0, iPhoneOS = 1, iPhoneSimulator = 2, Unknown = 3, AppleTVOS = 4, Linux = 5,
};

// Unknown is 6 rather than last, so appending a value goes after it; the writer's x86-64 constant
// is 1, matching X86_64.
enum class TQCrashReportArchitecture : int {
    X86_32 = 0, X86_64 = 1, ARMv6 = 2, PPC = 3, PPC64 = 4, ARMv7 = 5, Unknown = 6,
};

// Seconds since 1970, as reports store them; any stored value is representable.
using TQCrashReportDate = std::chrono::sys_seconds;

// The system a report was written on. Immutable.
class TQCrashReportSystemInfo final {
public:
    // Strings are taken by value and moved in, so a caller passing an rvalue avoids a copy; pass
    // std::nullopt when the build or time stamp is absent.
    TQCrashReportSystemInfo(TQCrashReportOperatingSystem operatingSystem, std::string operatingSystemVersion,
                            std::optional<std::string> operatingSystemBuild,
                            TQCrashReportArchitecture architecture, TQCrashReportProcessorInfo processorInfo,
                            std::optional<TQCrashReportDate> timestamp)
        : operatingSystem_(operatingSystem), operatingSystemVersion_(std::move(operatingSystemVersion)),
          operatingSystemBuild_(std::move(operatingSystemBuild)), architecture_(architecture),
          processorInfo_(processorInfo), timestamp_(timestamp) {}

    TQCrashReportOperatingSystem operatingSystem() const { return operatingSystem_; }
    const std::string& operatingSystemVersion() const { return operatingSystemVersion_; }
    const std::optional<std::string>& operatingSystemBuild() const { return operatingSystemBuild_; }
    TQCrashReportArchitecture architecture() const { return architecture_; }
    const TQCrashReportProcessorInfo& processorInfo() const { return processorInfo_; }
    // Absent when the report's time stamp is 0.
    const std::optional<TQCrashReportDate>& timestamp() const { return timestamp_; }

private:
    TQCrashReportOperatingSystem operatingSystem_;
    std::string operatingSystemVersion_;
    std::optional<std::string> operatingSystemBuild_;
    TQCrashReportArchitecture architecture_;
    TQCrashReportProcessorInfo processorInfo_;
    std::optional<TQCrashReportDate> timestamp_;
};

} // namespace tqcrash
