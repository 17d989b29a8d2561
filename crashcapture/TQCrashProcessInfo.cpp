/*
 * Looks up one process by pid through its sysctl process-table entry and copies out its traced
 * flag, parent pid, start time and name, returning null if the lookup fails. The name is kept only
 * up to its longest valid UTF-8 prefix within MAXCOMLEN bytes; an empty prefix leaves it unset.
 */
#include "crashcapture/TQCrashProcessInfo.h"

#include "crashcapture/darwin/ProcessTable.h"

#include <unistd.h>

namespace tqcrash {

std::unique_ptr<TQCrashProcessInfo> TQCrashProcessInfo::currentProcessInfo() {
    return initWithProcessID(getpid());
}

std::unique_ptr<TQCrashProcessInfo> TQCrashProcessInfo::initWithProcessID(pid_t pid) {
    sonvale::darwin::kinfo_proc entry;
    if (sonvale::darwin::sysctlProcessByPid(pid, &entry) != 0) {
        return nullptr;
    }
    std::unique_ptr<TQCrashProcessInfo> info(new TQCrashProcessInfo());
    info->processID_ = pid;
    info->traced_ = (entry.p_flag & sonvale::darwin::P_TRACED) != 0;
    const std::size_t nameLength =
        tqcrash_utf8_valid_prefix_length(entry.p_comm, sonvale::darwin::MAXCOMLEN);
    if (nameLength > 0) {
        info->processName_ = std::string(entry.p_comm, nameLength);
    }
    info->parentProcessID_ = entry.p_ppid;
    info->startTime_ = entry.p_starttime;
    return info;
}

std::size_t tqcrash_utf8_valid_prefix_length(const char* text, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t valid = 0;
    // A leading byte-order mark counts as valid and stays in the prefix.
    if (length > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        valid = 3;
    }
    // Stops at a NUL or at length. Example: 'a', 0xC3, 0xA9 with length 3 takes 'a', then a
    // two-byte lead whose continuation 0xA9 lies in 0x80–0xBF, and returns 3.
    while (valid < length && bytes[valid] != 0) {
        const unsigned char lead = bytes[valid];
        std::size_t continuations = 0;
        if (lead < 0x80) {
            continuations = 0;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            continuations = 3;
        } else {
            // Continuation bytes and leads from 0xF8 up cannot start a sequence, so they end the
            // prefix.
            break;
        }
        // A sequence whose last byte would fall at or past length ends the prefix before its lead
        // byte.
        if (valid + continuations >= length) {
            break;
        }
        for (std::size_t i = 1; i <= continuations; ++i) {
            // A continuation byte outside 0x80–0xBF ends the prefix before the lead byte, so a
            // partly valid sequence is never counted.
            if (bytes[valid + i] < 0x80 || bytes[valid + i] > 0xBF) {
                return valid;
            }
        }
        valid += continuations + 1;
    }
    return valid;
}

} // namespace tqcrash
