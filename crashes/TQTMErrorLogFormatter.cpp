/*
 * Turns a captured crash report into a TQTMAppleErrorLog, and that log into a TQTMErrorReport for
 * sending. errorLogFromCrashReport drives the work: it fills the process, time, architecture,
 * signal, exception, thread, register, binary and device parts through the static helpers below,
 * each of which reads the report and returns one part. The architecture found early sets is64bit,
 * which decides whether thread, register and binary addresses get 16 or 8 hex digits. Paths pass
 * through anonymizedPathFromPath, and an image is kept only when a reported address falls inside
 * it or it belongs to the app. A wrapper exception stored under the report's UUID is attached
 * last.
 */
#include "crashes/TQTMErrorLogFormatter.h"

#include "crashcapture/TQCrashReport.h"
#include "crashes/TQTMAppleErrorLog.h"
#include "crashes/TQTMBinary.h"
#include "crashes/TQTMErrorReport.h"
#include "crashes/TQTMExceptionModel.h"
#include "crashes/TQTMStackFrame.h"
#include "crashes/TQTMThread.h"
#include "crashes/TQTMWrapperException.h"
#include "crashes/TQTMWrapperExceptionManager.h"
#include "platform/system/AsciiText.h"
#include "platform/system/Uuid.h"
#include "telemetry/TQTMDevice.h"
#include "telemetry/TQTMDeviceTracker.h"
#include "telemetry/TQTMLogger.h"
#include "telemetry/TQTMTelemetry.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace tqcrash;

namespace {

constexpr const char* kLogTag = "TelemetryCrashes";
// Mach CPU type numbers as the report's processor and code-type fields carry them; each 64-bit
// value is its 32-bit one with bit 24 set, as 0x1000007 is 7 | 0x1000000.
constexpr uint64_t kCpuTypeX86 = 7;
constexpr uint64_t kCpuTypeArm = 12;
constexpr uint64_t kCpuTypePowerPC = 18;
constexpr uint64_t kCpuTypeX86_64 = 0x1000007;
constexpr uint64_t kCpuTypeArm64 = 0x100000C;
// Text used wherever a name, path, id or architecture is absent.
constexpr const char* kUnknown = "???";

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so it gives false; an empty prefix always
    // matches.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size check comes first because text.size() - suffix.size() would wrap around for a
    // shorter text.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

sonvale::TimePoint timePointOf(TQCrashReportDate date)
{
    // duration_cast truncates toward zero if TimePoint's duration is coarser than the report's.
    return sonvale::TimePoint(std::chrono::duration_cast<sonvale::TimePoint::duration>(
        date.time_since_epoch()));
}

std::optional<std::string> processPathOf(const TQCrashReport& report)
{
    // Gives nullopt both when the report has no process info and when that info has no path.
    return report.processInfo() ? report.processInfo()->processPath() : std::nullopt;
}

// Every "<prefix><name>/" becomes "<prefix>USER/".
std::string replacingUserFolders(const std::string& path, const std::string& prefix)
{
    std::string result;
    size_t from = 0;
    // Each search resumes at `from`, just past the text already copied. Example with "/Users/":
    // "/Users/ann/x" matches at 0, nameStart 7, slash 10, so result becomes "/Users/USER/" and
    // from 11; no later match, so "x" is appended to give "/Users/USER/x".
    for (size_t at = path.find(prefix); at != std::string::npos; at = path.find(prefix, from)) {
        const size_t nameStart = at + prefix.size();
        const size_t slash = path.find('/', nameStart);
        // A name with no slash after it (the last component) or an empty name ("/Users//") is
        // copied unchanged up to the end of the prefix, and the search goes on from there; so
        // "/Users/ann" stays as it is.
        if (slash == std::string::npos || slash == nameStart) {
            result += path.substr(from, nameStart - from);
            from = nameStart;
            continue;
        }
        // Copies the text before the match, keeps the prefix, writes USER for the name and skips
        // past its slash.
        result += path.substr(from, at - from) + prefix + "USER/";
        from = slash + 1;
    }
    return result + path.substr(from);
}

} // namespace

std::shared_ptr<TQTMAppleErrorLog>
TQTMErrorLogFormatter::errorLogFromCrashReport(const TQCrashReport& report)
{
    auto log = std::make_shared<TQTMAppleErrorLog>();
    // The report's UUID string, or a new random UUID when the report has none.
    log->setErrorId(errorIdForCrashReport(report));
    addProcessInfoAndApplicationPathTo(*log, report);

    const TQCrashReportThreadInfo* crashedThread = findCrashedThreadInReport(report);
    // Thread id 0 when no thread in the report is flagged as crashed.
    log->setErrorThreadId(crashedThread ? crashedThread->threadNumber() : 0);
    log->setFatal(true);

    log->setAppLaunchTimestamp(getAppLaunchTimeFromReport(report));
    // Example: a crash time of exactly 12:00:05.000 becomes 12:00:05.999; a time with a fractional
    // second stays as it is, and a missing time stays missing.
    std::optional<sonvale::TimePoint> crashTime = getCrashTimeFromReport(report);
    // A time of whole seconds lies somewhere within that second; its end keeps the crash after
    // every log of the same second.
    if (crashTime && crashTime->time_since_epoch() % std::chrono::seconds(1) ==
                         sonvale::TimePoint::duration::zero())
        *crashTime += std::chrono::milliseconds(999);
    // The adjusted time is also what selects the tracked device further down.
    log->setTimestamp(crashTime);

    // These zeros remain when neither the machine's processor info nor any image gives a Mach code
    // type; is64bit is then false.
    uint64_t cpuType = 0;
    uint64_t cpuSubtype = 0;
    if (report.machineInfo() && report.machineInfo()->processorInfo()) {
        cpuType = report.machineInfo()->processorInfo()->type();
        cpuSubtype = report.machineInfo()->processorInfo()->subtype();
    }
    // The first image in report order with a Mach-encoded code type overrides the machine's
    // processor type; images with another encoding, or with none, are passed over.
    for (const TQCrashReportBinaryImageInfo& image : report.images()) {
        if (image.codeType() &&
            image.codeType()->typeEncoding() == TQCrashReportProcessorTypeEncoding::Mach) {
            cpuType = image.codeType()->type();
            cpuSubtype = image.codeType()->subtype();
            break;
        }
    }
    // True only for x86-64 and ARM64; it decides the padding of the addresses formatted below.
    const bool is64bit = isCodeType64bit(cpuType);
    log->setPrimaryArchitectureId(cpuType);
    log->setArchitectureVariantId(cpuSubtype);

    const TQCrashReportSignalInfo& signal = report.signalInfo();
    log->setOsExceptionType(signal.name());
    log->setOsExceptionCode(signal.code());
    // The signal address is written in lower-case hex with no padding, e.g. 16 becomes "0x10"; 32
    // bytes hold "0x", 16 digits and the terminator.
    char address[32];
    std::snprintf(address, sizeof address, "0x%" PRIx64, signal.address());
    log->setOsExceptionAddress(std::string(address));

    log->setExceptionReason(extractExceptionReasonFromReport(report));
    // The exception type is set only when the report has exception info; otherwise it stays unset,
    // just as the reason is nullopt.
    if (report.exceptionInfo())
        log->setExceptionType(report.exceptionInfo()->exceptionName());

    // crashedThread is passed along so the exception model is attached to that thread and only its
    // registers are read.
    log->setThreads(extractThreadsFromReport(report, crashedThread, is64bit));
    log->setRegisters(extractRegistersFromCrashedThread(crashedThread, is64bit));
    log->setBinaries(extractBinaryImagesFromReport(report, is64bit));
    // Reads the timestamp back from the log so the device lookup uses the adjusted crash time.
    log->setDevice(deviceForTimestampCrashReport(log->timestamp(), report));
    // Runs only for a report with a UUID; the manager checks its in-memory pairs before it tries a
    // file named by that UUID.
    if (const auto uuid = uuidRefToString(report))
        if (const auto wrapperException = TQTMWrapperExceptionManager::loadWrapperExceptionWithUUIDString(*uuid))
            log->setException(wrapperException->modelException());
    return log;
}

std::shared_ptr<TQTMErrorReport>
TQTMErrorLogFormatter::errorReportFromCrashReport(const TQCrashReport* report)
{
    // A null report gives a null result.
    return report ? errorReportFromLog(*errorLogFromCrashReport(*report)) : nullptr;
}

std::shared_ptr<TQTMErrorReport> TQTMErrorLogFormatter::errorReportFromLog(const TQTMAppleErrorLog& log)
{
    const std::optional<uint64_t>& type = log.primaryArchitectureId();
    const std::optional<uint64_t>& subtype = log.architectureVariantId();
    return std::make_shared<TQTMErrorReport>(
        log.errorId(), TQTMTelemetry::installId().toString(), log.osExceptionType(),
        log.exceptionType(), log.exceptionReason(), log.appLaunchTimestamp(), log.timestamp(),
        type ? convertCodeTypeToString(*type) : kUnknown,
        type && subtype ? convertArchNameToString(*type, static_cast<uint32_t>(*subtype)) : kUnknown,
        log.applicationPath(), log.threads(), log.binaries(), log.device(),
        static_cast<uint64_t>(log.processId().value_or(0)));
}

std::string TQTMErrorLogFormatter::errorIdForCrashReport(const TQCrashReport& report)
{
    // The fallback is a new random UUID, so a report without uuidRef gets a different id on each
    // conversion.
    return uuidRefToString(report).value_or(sonvale::Uuid::random().toString());
}

TQTMAppleErrorLog&
TQTMErrorLogFormatter::addProcessInfoAndApplicationPathTo(TQTMAppleErrorLog& log,
                                                          const TQCrashReport& report)
{
    log.setProcessId(0);
    log.setProcessName(kUnknown);
    log.setParentProcessName(kUnknown);
    log.setParentProcessId(std::nullopt);
    log.setApplicationPath(kUnknown);
    // With process info, both process ids are always set, while names and path replace the
    // defaults only when present.
    if (const auto& process = report.processInfo()) {
        log.setProcessId(static_cast<int64_t>(process->processID()));
        if (process->processName())
            log.setProcessName(process->processName());
        if (process->processPath())
            log.setApplicationPath(anonymizedPathFromPath(*process->processPath()));
        if (process->parentProcessName())
            log.setParentProcessName(process->parentProcessName());
        log.setParentProcessId(static_cast<int64_t>(process->parentProcessID()));
    }
    return log;
}

std::string TQTMErrorLogFormatter::convertCodeTypeToString(uint64_t cpuType)
{
    // Example: 0x100000C gives "ARM-64"; a type outside the five, such as 5, gives "Unknown (5)".
    switch (cpuType) {
    case kCpuTypeX86:
        return "X86";
    case kCpuTypeArm:
        return "ARM";
    case kCpuTypePowerPC:
        return "PPC";
    case kCpuTypeX86_64:
        return "X86-64";
    case kCpuTypeArm64:
        return "ARM-64";
    default:
        return "Unknown (" + std::to_string(cpuType) + ")";
    }
}

std::string TQTMErrorLogFormatter::convertArchNameToString(uint64_t cpuType, uint64_t cpuSubtype)
{
    // Only the low 24 bits of the subtype are compared, so 0x80000002 under ARM64 counts as 2 and
    // gives "arm64e".
    const uint64_t subtype = cpuSubtype & 0xFFFFFF;
    switch (cpuType) {
    case kCpuTypeX86:
        return "i386";
    case kCpuTypeArm:
        // ARM subtypes 6, 9 and 11 are named; every other ARM subtype gives "arm-unknown".
        return subtype == 6 ? "armv6" : subtype == 9 ? "armv7" : subtype == 11 ? "armv7s" : "arm-unknown";
    case kCpuTypePowerPC:
        return "powerpc";
    case kCpuTypeX86_64:
        return "x86_64";
    case kCpuTypeArm64:
        return subtype == 0 ? "arm64" : subtype == 1 ? "armv8" : subtype == 2 ? "arm64e" : "arm64-unknown";
    default:
        return kUnknown;
    }
}

std::optional<sonvale::TimePoint>
TQTMErrorLogFormatter::getAppLaunchTimeFromReport(const TQCrashReport& report)
{
    // With process info, the start time comes only from it and is nullopt when missing; the crash
    // time is the fallback only when the report has no process info at all.
    if (report.processInfo()) {
        const auto& start = report.processInfo()->processStartTime();
        return start ? std::optional(timePointOf(*start)) : std::nullopt;
    }
    return getCrashTimeFromReport(report);
}

std::optional<sonvale::TimePoint>
TQTMErrorLogFormatter::getCrashTimeFromReport(const TQCrashReport& report)
{
    // The raw system timestamp; the 999 ms shift happens in errorLogFromCrashReport, not here.
    const auto& timestamp = report.systemInfo().timestamp();
    return timestamp ? std::optional(timePointOf(*timestamp)) : std::nullopt;
}

std::vector<std::shared_ptr<TQTMThread>>
TQTMErrorLogFormatter::extractThreadsFromReport(const TQCrashReport& report,
                                                const TQCrashReportThreadInfo* crashedThread,
                                                bool is64bit)
{
    std::shared_ptr<TQTMExceptionModel> exception;
    const auto& info = report.exceptionInfo();
    // An exception model is built only when the exception info has at least one stack frame; its
    // frames carry addresses but no code text.
    if (info && info->stackFrames() && !info->stackFrames()->empty()) {
        exception = std::make_shared<TQTMExceptionModel>();
        exception->setMessage(info->exceptionReason());
        // An empty exception name falls back to the signal's name.
        exception->setType(!info->exceptionName().empty() ? info->exceptionName()
                                                          : report.signalInfo().name());
        TQTMExceptionModel::Frames frames;
        for (const TQCrashReportStackFrameInfo& frame : *info->stackFrames()) {
            auto model = std::make_shared<TQTMStackFrame>();
            model->setAddress(formatAddressIs64bit(frame.instructionPointer(), is64bit));
            frames.push_back(std::move(model));
        }
        exception->setFrames(std::move(frames));
    }
    std::vector<std::shared_ptr<TQTMThread>> threads;
    for (const TQCrashReportThreadInfo& reported : report.threads()) {
        auto thread = std::make_shared<TQTMThread>();
        thread->setThreadId(reported.threadNumber());
        // The model goes only to the thread whose number matches the crashed thread; with no
        // crashed thread, no thread gets it.
        if (crashedThread && exception && reported.threadNumber() == crashedThread->threadNumber())
            thread->setException(exception);
        for (const TQCrashReportStackFrameInfo& frame : reported.stackFrames()) {
            auto model = std::make_shared<TQTMStackFrame>();
            model->setAddress(formatAddressIs64bit(frame.instructionPointer(), is64bit));
            // Thread frames, unlike exception frames, also get a symbolic or base-plus-offset
            // text.
            model->setCode(formatStackFrame(frame, report));
            thread->addFrame(std::move(model));
        }
        threads.push_back(std::move(thread));
    }
    return threads;
}

std::string TQTMErrorLogFormatter::formatStackFrame(const TQCrashReportStackFrameInfo& frame,
                                                    const TQCrashReport& report)
{
    const uint64_t pc = frame.instructionPointer();
    // The image whose address range contains the program counter, if any.
    const TQCrashReportBinaryImageInfo* image = report.imageForAddress(pc);
    uint64_t base = 0;
    uint64_t offset = 0;
    if (image) {
        base = image->imageBaseAddress();
        offset = pc - base;
    } else if (pc != 0) {
        char line[64];
        std::snprintf(line, sizeof line, "Cannot find image for 0x%" PRIx64, pc);
        TQTMLogWarning(kLogTag, line);
    }
    // Frames in the process or its bundle always get base-plus-offset text; only ImageTypeOther
    // frames with symbol info get a symbol name.
    const ImageType kind = imageTypeForImagePathProcessPath(
        image ? std::optional(image->imageName()) : std::nullopt, processPathOf(report));
    char text[96];
    if (kind == ImageTypeOther && frame.symbolInfo()) {
        std::string name = frame.symbolInfo()->symbolName();
        // On Apple systems one leading underscore is removed, so "_main" becomes "main"; a name of
        // a single character is left alone.
        if (name.size() >= 2 && name[0] == '_') {
            switch (report.systemInfo().operatingSystem()) {
            case TQCrashReportOperatingSystem::MacOSX:
            case TQCrashReportOperatingSystem::iPhoneOS:
            case TQCrashReportOperatingSystem::iPhoneSimulator:
            case TQCrashReportOperatingSystem::AppleTVOS:
                name.erase(0, 1);
                break;
            case TQCrashReportOperatingSystem::Linux:
                break; // ELF symbols carry no prefix
            case TQCrashReportOperatingSystem::Unknown:
                TQTMLogWarning(kLogTag,
                               "Symbol \"" + name + "\" prefix rules are unknown for this OS!");
                break;
            }
        }
        // The offset from the symbol's start is printed signed, e.g. pc 0x1010 in a symbol
        // starting at 0x1000 gives "main + 16".
        std::snprintf(text, sizeof text, " + %" PRId64,
                      static_cast<int64_t>(pc - frame.symbolInfo()->startAddress()));
        return name + text;
    }
    // Example: base 0x100000000 and pc 0x100001a2c give "0x100000000 + 6700".
    std::snprintf(text, sizeof text, "0x%" PRIx64 " + %" PRId64, base, static_cast<int64_t>(offset));
    return text;
}

std::map<std::string, std::string>
TQTMErrorLogFormatter::extractRegistersFromCrashedThread(const TQCrashReportThreadInfo* crashedThread,
                                                         bool is64bit)
{
    std::map<std::string, std::string> registers;
    // Empty when there is no crashed thread; a register name seen twice keeps its last value.
    if (crashedThread)
        for (const TQCrashReportRegisterInfo& info : crashedThread->registers())
            registers[info.registerName()] = formatAddressIs64bit(info.registerValue(), is64bit);
    return registers;
}

std::optional<std::string>
TQTMErrorLogFormatter::extractExceptionReasonFromReport(const TQCrashReport& report)
{
    if (report.exceptionInfo())
        return report.exceptionInfo()->exceptionReason();
    return std::nullopt;
}

std::vector<std::shared_ptr<TQTMBinary>>
TQTMErrorLogFormatter::extractBinaryImagesFromReport(const TQCrashReport& report, bool is64bit)
{
    // Every exception and thread instruction pointer plus every register value; an image is listed
    // only if one of these lies inside it, unless it belongs to the app.
    const std::vector<uint64_t> addresses = addressesFromReport(report);
    std::vector<const TQCrashReportBinaryImageInfo*> images;
    for (const TQCrashReportBinaryImageInfo& image : report.images())
        images.push_back(&image);
    // Binaries come out ordered by base address; a stable sort keeps images with equal bases in
    // report order.
    std::ranges::stable_sort(images, {}, &TQCrashReportBinaryImageInfo::imageBaseAddress);

    const std::optional<std::string> processPath = processPathOf(report);
    std::vector<std::shared_ptr<TQTMBinary>> binaries;
    for (const TQCrashReportBinaryImageInfo* image : images) {
        const uint64_t base = image->imageBaseAddress();
        // The end is inclusive, and a size of 0 counts as 1 so end equals base; base 0x1000 with
        // size 0x200 gives end 0x11ff.
        const uint64_t end = base + std::max<uint64_t>(image->imageSize(), 1) - 1;
        // Skipped only when no address falls inside and the image is neither the process nor in
        // its bundle.
        if (!isBinaryWithStartEndInAddresses(base, end, addresses) &&
            imageTypeForImagePathProcessPath(image->imageName(), processPath) == ImageTypeOther)
            continue;
        auto binary = std::make_shared<TQTMBinary>();
        binary->setBinaryId(image->imageUUID().value_or(kUnknown));
        binary->setStartAddress(formatAddressIs64bit(base, is64bit));
        binary->setEndAddress(formatAddressIs64bit(end, is64bit));
        binary->setPath(anonymizedPathFromPath(image->imageName()));
        const std::string name = std::filesystem::path(image->imageName()).filename().string();
        binary->setName(name.empty() ? kUnknown : name);
        // Architecture ids are set only for an image with a code type.
        if (image->codeType()) {
            binary->setPrimaryArchitectureId(image->codeType()->type());
            binary->setArchitectureVariantId(image->codeType()->subtype());
        }
        binaries.push_back(std::move(binary));
    }
    return binaries;
}

bool TQTMErrorLogFormatter::isBinaryWithStartEndInAddresses(uint64_t start, uint64_t end,
                                                            const std::vector<uint64_t>& addresses)
{
    // Both ends are inclusive; each image scans the whole address list.
    return std::ranges::any_of(addresses,
                               [&](uint64_t address) { return start <= address && address <= end; });
}

std::vector<uint64_t> TQTMErrorLogFormatter::addressesFromReport(const TQCrashReport& report)
{
    std::vector<uint64_t> addresses;
    if (report.exceptionInfo() && report.exceptionInfo()->stackFrames())
        for (const TQCrashReportStackFrameInfo& frame : *report.exceptionInfo()->stackFrames())
            addresses.push_back(frame.instructionPointer());
    for (const TQCrashReportThreadInfo& thread : report.threads()) {
        for (const TQCrashReportStackFrameInfo& frame : thread.stackFrames())
            addresses.push_back(frame.instructionPointer());
        for (const TQCrashReportRegisterInfo& info : thread.registers())
            addresses.push_back(info.registerValue());
    }
    return addresses;
}

TQTMErrorLogFormatter::ImageType
TQTMErrorLogFormatter::imageTypeForImagePathProcessPath(const std::optional<std::string>& imagePath,
                                                        const std::optional<std::string>& processPath)
{
    // Without both paths, nothing can be matched and the image counts as other.
    if (!imagePath || !processPath)
        return ImageTypeOther;
    // Lower-cased and lexically normalized, so "/A/B.app/./x" becomes "/a/b.app/x"; raw is only
    // lower-cased.
    const std::string standardized =
        sonvale::ascii::toLower(std::filesystem::path(*imagePath).lexically_normal().string());
    const std::string raw = sonvale::ascii::toLower(*imagePath);
    const std::string process = sonvale::ascii::toLower(*processPath);
    // The executable itself, also where it lies in no bundle (always, on Linux).
    if (standardized == process)
        return ImageTypeProcess;
    // The bundle is the part up to the first ".app/"; a path with none is never a bundle image.
    const size_t bundleEnd = standardized.find(".app/");
    // A Swift runtime dylib under a Frameworks folder counts as other, even inside the app's
    // bundle.
    if (bundleEnd == std::string::npos ||
        (standardized.find("frameworks/libswift") != std::string::npos &&
         endsWith(standardized, ".dylib")))
        return ImageTypeOther;
    // The 5 added characters keep ".app/" in the prefix.
    const std::string bundlePrefix = standardized.substr(0, bundleEnd + 5);
    // An image path that begins with the process path counts as the process itself.
    if (startsWith(raw, process))
        return ImageTypeProcess;
    // bundlePrefix is cut from standardized itself, so a path that reaches this test with ".app/"
    // in it is classed as a bundle image.
    if (startsWith(standardized, bundlePrefix) || startsWith(raw, bundlePrefix))
        return ImageTypeBundle;
    return ImageTypeOther;
}

std::string TQTMErrorLogFormatter::anonymizedPathFromPath(const std::string& path)
{
    // An empty path stays empty.
    if (path.empty())
        return "";
    // A user's home folder: "/Users/<name>/" on macOS, "/home/<name>/" here.
    for (const std::string prefix : {"/Users/", "/home/"})
        if (startsWith(path, prefix))
            return replacingUserFolders(path, prefix);
    // Any other path containing "Users" (case-sensitive) is dropped whole; all remaining paths are
    // returned unchanged.
    if (path.find("Users") != std::string::npos)
        return "";
    return path;
}

std::shared_ptr<TQTMDevice>
TQTMErrorLogFormatter::deviceForTimestampCrashReport(const std::optional<sonvale::TimePoint>& timestamp,
                                                     const TQCrashReport& report)
{
    // The tracker's device for the crash time; it may be null.
    const std::shared_ptr<TQTMDevice> tracked =
        TQTMDeviceTracker::sharedInstance()->deviceForTimestamp(timestamp);
    const TQTMDevice none;
    // With no tracked device, a default-constructed one is read, so the copied fields get its
    // default values.
    const TQTMDevice& from = tracked ? *tracked : none;
    auto orTracked = [](const std::optional<std::string>& own,
                        const std::optional<std::string>& fallback) {
        // A report value wins only when present and non-empty; an empty OS version in the report
        // takes the tracked one.
        return own && !own->empty() ? own : fallback;
    };
    auto device = std::make_shared<TQTMDevice>();
    device->setOsVersion(orTracked(report.systemInfo().operatingSystemVersion(), from.osVersion()));
    device->setOsBuild(orTracked(report.systemInfo().operatingSystemBuild(), from.osBuild()));
    device->setModel(orTracked(report.machineInfo() ? report.machineInfo()->modelName() : std::nullopt,
                               from.model()));
    const TQCrashReportApplicationInfo& application = report.applicationInfo();
    device->setAppBuild(orTracked(application.applicationVersion(), from.appBuild()));
    device->setAppVersion(orTracked(application.applicationMarketingVersion(), from.appVersion()));
    device->setAppNamespace(orTracked(application.applicationIdentifier(), from.appNamespace()));
    // The fields from here on come only from the tracked device.
    device->setSdkName(from.sdkName());
    device->setSdkVersion(from.sdkVersion());
    device->setOemName(from.oemName());
    device->setOsName(from.osName());
    device->setOsApiLevel(from.osApiLevel());
    device->setLocale(from.locale());
    device->setTimeZoneOffset(from.timeZoneOffset());
    device->setScreenSize(from.screenSize());
    device->setCarrierName(from.carrierName());
    device->setCarrierCountry(from.carrierCountry());
    device->setWrapperSdkName(from.wrapperSdkName());
    device->setWrapperSdkVersion(from.wrapperSdkVersion());
    device->setWrapperRuntimeVersion(from.wrapperRuntimeVersion());
    device->setLiveUpdatePackageHash(from.liveUpdatePackageHash());
    device->setLiveUpdateReleaseLabel(from.liveUpdateReleaseLabel());
    device->setLiveUpdateDeploymentKey(from.liveUpdateDeploymentKey());
    return device;
}

const TQCrashReportThreadInfo*
TQTMErrorLogFormatter::findCrashedThreadInReport(const TQCrashReport& report)
{
    // The first thread flagged as crashed, in report order.
    for (const TQCrashReportThreadInfo& thread : report.threads())
        if (thread.crashed())
            return &thread;
    return nullptr;
}

bool TQTMErrorLogFormatter::isCodeType64bit(uint64_t cpuType)
{
    // Only x86-64 and ARM64 count as 64-bit; every other type, 0 included, gives false.
    return cpuType == kCpuTypeX86_64 || cpuType == kCpuTypeArm64;
}

std::optional<std::string> TQTMErrorLogFormatter::uuidRefToString(const TQCrashReport& report)
{
    if (!report.uuidRef())
        return std::nullopt;
    // Converts the report's UUID reference to text through sonvale::Uuid.
    return sonvale::Uuid(*report.uuidRef()).toString();
}

std::string TQTMErrorLogFormatter::formatAddressIs64bit(uint64_t address, bool is64bit)
{
    char text[32];
    // Zero-padded to 16 or 8 hex digits, e.g. 0x1a in 64-bit form is "0x000000000000001a"; a wider
    // value in 32-bit form is printed in full.
    std::snprintf(text, sizeof text, "0x%0*" PRIx64, is64bit ? 16 : 8, address);
    return text;
}
