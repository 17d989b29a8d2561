#pragma once

#include "crashcapture/TQCrashReportSymbolInfo.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace tqcrash {

// One frame of a stack. Immutable.
class TQCrashReportStackFrameInfo final {
public:
    TQCrashReportStackFrameInfo(std::uint64_t instructionPointer, std::optional<TQCrashReportSymbolInfo> symbolInfo,
                                bool parkedInSyscall = false)
        : instructionPointer_(instructionPointer), symbolInfo_(std::move(symbolInfo)),
          parkedInSyscall_(parkedInSyscall) {}

    std::uint64_t instructionPointer() const { return instructionPointer_; }
    const std::optional<TQCrashReportSymbolInfo>& symbolInfo() const { return symbolInfo_; }
    // Walked from a system call's stack pointer and pc alone (a thread that blocks every signal).
    bool parkedInSyscall() const { return parkedInSyscall_; }

private:
    std::uint64_t instructionPointer_;
    std::optional<TQCrashReportSymbolInfo> symbolInfo_;
    bool parkedInSyscall_;
};

} // namespace tqcrash
