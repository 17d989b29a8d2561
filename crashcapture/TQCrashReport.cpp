/*
 * Decodes a stored crash report: an eight-byte header made of the text tqcrash and a version byte,
 * followed by a protobuf-c CrashReport message. initWithDataError checks the header, unpacks the
 * message and hands it to Decoder. Decoder builds each section object and signals a missing or
 * malformed part by throwing a Refusal. That throw is caught once and becomes a CrashReportInvalid
 * error carrying the refusal's text. MessageDeleter frees the unpacked message when
 * initWithDataError returns, whichever way it returns.
 */
#include "crashcapture/TQCrashReport.h"

#include "crashcapture/tqcrash.pb-c.h"

#include <cstring>
#include <string>

namespace tqcrash {

namespace {

using Message = Tqcrash__CrashReport;

// Type and subtype that together mark an arm64e processor in the Decoder constructor.
constexpr std::uint64_t kCpuTypeArm64 = 0x100000C;
constexpr std::uint64_t kCpuSubtypeArm64e = 2;
constexpr std::uint64_t kArm64ePointerMask = 0xFFFFFFFFF;
// machExceptionInfo refuses this many codes or more, so at most 255 are kept.
constexpr std::size_t kMaxMachExceptionCodes = 256;

struct MessageDeleter {
    // Frees the whole unpacked tree; the null allocator selects protobuf-c's default.
    void operator()(Message* message) const {
        protobuf_c_message_free_unpacked(&message->base, nullptr);
    }
};

// A section or field the report lacks, or another reason to refuse it.
struct Refusal {
    std::string text;
};

// A null pointer stays absent rather than becoming an empty string.
std::optional<std::string> optionalText(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

// Always engaged. Callers decide absence themselves, from a zero timestamp or a missing
// has_start_time.
std::optional<TQCrashReportDate> dateFromSeconds(std::int64_t seconds) {
    return TQCrashReportDate(std::chrono::seconds(seconds));
}

// The number an enum field holds. The unpacker stores whatever number the report has, negative ones
// too, which the field's C enum type cannot hold: such fields are read as the plain integers they are.
template <typename Enum>
std::int32_t enumNumber(const Enum& field) {
    static_assert(sizeof(Enum) == sizeof(std::int32_t));
    std::int32_t number = 0;
    std::memcpy(&number, &field, sizeof number);
    return number;
}

TQCrashReportProcessorInfo processorInfo(const Tqcrash__CrashReport__Processor* processor) {
    if (processor == nullptr) {
        throw Refusal{"Crash report is missing processor info section"};
    }
    // Encoding, type and subtype are taken as stored; only a null section is refused.
    return TQCrashReportProcessorInfo(static_cast<TQCrashReportProcessorTypeEncoding>(enumNumber(processor->encoding)),
                                      processor->type, processor->subtype);
}

// The processor of a report without machine facts, from its architecture.
TQCrashReportProcessorInfo processorFromArchitecture(std::int32_t architecture) {
    struct Known {
        std::uint64_t type, subtype;
    };
    // Indexed by the architecture enum number, so 2 selects {12, 6}. Negative numbers and numbers
    // of 6 or more are refused.
    static constexpr Known kKnown[] = {
        {7, 3}, {0x1000007, 3}, {12, 6}, {18, 0}, {0x1000012, 0}, {12, 9},
    };
    const auto index = static_cast<std::size_t>(architecture);
    if (architecture < 0 || index >= std::size(kKnown)) {
        throw Refusal{"Crash report has an unknown architecture"};
    }
    return TQCrashReportProcessorInfo(TQCrashReportProcessorTypeEncoding::Mach, kKnown[index].type,
                                      kKnown[index].subtype);
}

// Two lowercase digits per byte, high nibble first: 0xAB becomes ab, so a 16-byte UUID gives 32
// characters.
std::string lowerHex(const ProtobufCBinaryData& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.len; ++i) {
        text += kDigits[bytes.data[i] >> 4];
        text += kDigits[bytes.data[i] & 0x0F];
    }
    return text;
}

} // namespace

// Turns the unpacked message into section objects; refuses by throwing a Refusal, which never
// leaves this file.
class TQCrashReport::Decoder final {
public:
    // arm64e_ is set only when machine info carries a processor with exactly that type and
    // subtype. It then applies to every stack frame decoded, exception frames included.
    explicit Decoder(const Message& message) : message_(message) {
        if (const auto* machine = message.machine_info; machine != nullptr && machine->processor != nullptr) {
            const auto* processor = machine->processor;
            arm64e_ = processor->type == kCpuTypeArm64 && processor->subtype == kCpuSubtypeArm64e;
        }
    }

    void fill(TQCrashReport& report) const {
        const Message& m = message_;
        // A UUID is optional, but when present it must be exactly 16 bytes.
        if (m.report_info != nullptr && m.report_info->has_uuid) {
            if (m.report_info->uuid.len != 16) {
                throw Refusal{"Report UUID value is not a standard 16 bytes"};
            }
            TQCrashReportUuid uuid;
            std::memcpy(uuid.data(), m.report_info->uuid.data, uuid.size());
            report.uuid_ = uuid;
        }
        if (m.machine_info != nullptr) {
            // Built before systemInfo, which reads the processor from it.
            report.machineInfo_ = machineInfo(*m.machine_info);
        }
        // The system, application and signal sections are mandatory: each helper refuses when its
        // pointer is null.
        report.systemInfo_ = systemInfo(m.system_info, report.machineInfo_);
        report.applicationInfo_ = applicationInfo(m.application_info);
        if (m.process_info != nullptr) {
            report.processInfo_ = processInfo(*m.process_info);
        }
        report.signalInfo_ = signalInfo(m.signal);
        // m.signal is non-null here, because signalInfo has already refused a null one.
        if (m.signal->mach_exception != nullptr) {
            report.machExceptionInfo_ = machExceptionInfo(*m.signal->mach_exception);
        }
        // Threads and images must each have at least one entry.
        report.threads_ = threads();
        report.images_ = images();
        if (m.exception != nullptr) {
            report.exceptionInfo_ = exceptionInfo(*m.exception);
        }
        if (m.has_custom_data) {
            // Copied byte for byte; without has_custom_data the field stays unset.
            report.customData_ = std::vector<std::uint8_t>(m.custom_data.data, m.custom_data.data + m.custom_data.len);
        }
    }

private:
    static TQCrashReportMachineInfo machineInfo(const Tqcrash__CrashReport__MachineInfo& machine) {
        std::optional<TQCrashReportProcessorInfo> processor;
        if (machine.processor != nullptr) {
            processor = processorInfo(machine.processor);
        }
        return TQCrashReportMachineInfo(optionalText(machine.model), processor, machine.processor_count,
                                        machine.logical_processor_count);
    }

    static TQCrashReportSystemInfo systemInfo(const Tqcrash__CrashReport__SystemInfo* system,
                                              const std::optional<TQCrashReportMachineInfo>& machine) {
        if (system == nullptr) {
            throw Refusal{"Crash report is missing System Information section"};
        }
        if (system->os_version == nullptr) {
            throw Refusal{"Crash report is missing System Information OS version field"};
        }
        // The processor comes from the machine section when it has one; otherwise from the
        // architecture table, which refuses unknown architectures.
        const TQCrashReportProcessorInfo processor = machine && machine->processorInfo()
                                                         ? *machine->processorInfo()
                                                         : processorFromArchitecture(enumNumber(system->architecture));
        // An absent operating_system becomes OS_UNKNOWN, and a timestamp of 0 means no date.
        return TQCrashReportSystemInfo(
            static_cast<TQCrashReportOperatingSystem>(system->has_operating_system
                                                          ? enumNumber(system->operating_system)
                                                          : TQCRASH__CRASH_REPORT__SYSTEM_INFO__OPERATING_SYSTEM__OS_UNKNOWN),
            system->os_version, optionalText(system->os_build),
            static_cast<TQCrashReportArchitecture>(enumNumber(system->architecture)), processor,
            system->timestamp != 0 ? dateFromSeconds(system->timestamp) : std::nullopt);
    }

    static TQCrashReportApplicationInfo applicationInfo(const Tqcrash__CrashReport__ApplicationInfo* application) {
        if (application == nullptr) {
            throw Refusal{"Crash report is missing Application Information section"};
        }
        if (application->identifier == nullptr) {
            throw Refusal{"Crash report is missing Application Information app identifier field"};
        }
        if (application->version == nullptr) {
            throw Refusal{"Crash report is missing Application Information app version field"};
        }
        return TQCrashReportApplicationInfo(application->identifier, application->version,
                                            optionalText(application->marketing_version));
    }

    static TQCrashReportProcessInfo processInfo(const Tqcrash__CrashReport__ProcessInfo& process) {
        // start_time counts only when has_start_time is set, so a stored 0 with the flag still
        // yields a date.
        return TQCrashReportProcessInfo(
            optionalText(process.process_name), process.process_id, optionalText(process.process_path),
            process.has_start_time ? dateFromSeconds(static_cast<std::int64_t>(process.start_time)) : std::nullopt,
            optionalText(process.parent_process_name), process.parent_process_id, process.native != 0);
    }

    static TQCrashReportSignalInfo signalInfo(const Tqcrash__CrashReport__Signal* signal) {
        if (signal == nullptr) {
            throw Refusal{"Crash report is missing Signal Information section"};
        }
        if (signal->name == nullptr) {
            throw Refusal{"Crash report is missing signal name field"};
        }
        if (signal->code == nullptr) {
            throw Refusal{"Crash report is missing signal code field"};
        }
        return TQCrashReportSignalInfo(signal->name, signal->code, signal->address);
    }

    static TQCrashReportMachExceptionInfo machExceptionInfo(const Tqcrash__CrashReport__Signal__MachException& mach) {
        // Example: 255 codes pass, 256 are refused.
        if (mach.n_codes >= kMaxMachExceptionCodes) {
            throw Refusal{"Crash report includes too many Mach Exception codes"};
        }
        return TQCrashReportMachExceptionInfo(mach.type, std::vector<std::uint64_t>(mach.codes, mach.codes + mach.n_codes));
    }

    TQCrashReportStackFrameInfo stackFrame(const Tqcrash__CrashReport__Thread__StackFrame* frame) const {
        if (frame == nullptr) {
            throw Refusal{"Crash report is missing stack frame information"};
        }
        std::optional<TQCrashReportSymbolInfo> symbol;
        if (frame->symbol != nullptr) {
            if (frame->symbol->name == nullptr) {
                throw Refusal{"Crash report is missing symbol information"};
            }
            // A symbol without an end address gets 0 as its end.
            symbol.emplace(frame->symbol->name, frame->symbol->start_address,
                           frame->symbol->has_end_address ? frame->symbol->end_address : 0);
        }
        // arm64e return addresses carry a signature above the 36 address bits.
        const std::uint64_t pc = arm64e_ ? frame->pc & kArm64ePointerMask : frame->pc;
        // parked_in_syscall counts only when its has_ flag is set.
        return TQCrashReportStackFrameInfo(pc, std::move(symbol),
                                           frame->has_parked_in_syscall && frame->parked_in_syscall != 0);
    }

    std::vector<TQCrashReportStackFrameInfo> stackFrames(Tqcrash__CrashReport__Thread__StackFrame* const* frames,
                                                         std::size_t count) const {
        std::vector<TQCrashReportStackFrameInfo> result;
        result.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            result.push_back(stackFrame(frames[i]));
        }
        return result;
    }

    std::vector<TQCrashReportThreadInfo> threads() const {
        // An empty thread list, or any register without a name, rejects the whole report.
        if (message_.n_threads == 0) {
            throw Refusal{"Crash report is missing thread state information"};
        }
        std::vector<TQCrashReportThreadInfo> result;
        for (std::size_t i = 0; i < message_.n_threads; ++i) {
            const auto& thread = *message_.threads[i];
            std::vector<TQCrashReportRegisterInfo> registers;
            for (std::size_t r = 0; r < thread.n_registers; ++r) {
                if (thread.registers[r]->name == nullptr) {
                    throw Refusal{"Missing register name in register value"};
                }
                registers.emplace_back(thread.registers[r]->name, thread.registers[r]->value);
            }
            result.emplace_back(thread.thread_number, stackFrames(thread.frames, thread.n_frames),
                                thread.crashed != 0, std::move(registers));
        }
        return result;
    }

    std::vector<TQCrashReportBinaryImageInfo> images() const {
        if (message_.n_binary_images == 0) {
            throw Refusal{"Crash report is missing binary image information"};
        }
        std::vector<TQCrashReportBinaryImageInfo> result;
        for (std::size_t i = 0; i < message_.n_binary_images; ++i) {
            const auto& image = *message_.binary_images[i];
            if (image.name == nullptr) {
                throw Refusal{"Missing image name in image record"};
            }
            std::optional<std::string> uuid;
            // An empty UUID is treated like a missing one.
            if (image.has_uuid && image.uuid.len > 0) {
                uuid = lowerHex(image.uuid);
            }
            std::optional<TQCrashReportProcessorInfo> codeType;
            if (image.code_type != nullptr) {
                // code_type is optional, but when present it goes through the same processorInfo
                // checks.
                codeType = processorInfo(image.code_type);
            }
            result.emplace_back(codeType, image.base_address, image.size, image.name, std::move(uuid));
        }
        return result;
    }

    TQCrashReportExceptionInfo exceptionInfo(const Tqcrash__CrashReport__Exception& exception) const {
        if (exception.name == nullptr) {
            throw Refusal{"Crash report is missing exception name field"};
        }
        if (exception.reason == nullptr) {
            throw Refusal{"Crash report is missing exception reason field"};
        }
        std::optional<std::vector<TQCrashReportStackFrameInfo>> frames;
        // No frames gives an absent list rather than an empty one.
        if (exception.n_frames > 0) {
            frames = stackFrames(exception.frames, exception.n_frames);
        }
        return TQCrashReportExceptionInfo(exception.name, exception.reason, std::move(frames));
    }

    // Refers to the unpacked message, which must outlive the Decoder; initWithDataError keeps both
    // within one scope.
    const Message& message_;
    bool arm64e_ = false;
};

std::unique_ptr<TQCrashReport> TQCrashReport::initWithDataError(std::span<const std::uint8_t> data,
                                                                TQCrashReporterError* error) {
    // Each refusal fills error with CrashReportInvalid and returns null, which converts to the
    // unique_ptr result.
    auto refuse = [error](std::string text) {
        crash_error_populate(error, TQCrashReporterErrorCode::CrashReportInvalid, std::move(text));
        return nullptr;
    };
    // The data needs 7 magic bytes, the version byte and at least one byte of message, so 8 bytes
    // or fewer count as truncated.
    if (data.size() <= 8) {
        return refuse("Could not decode truncated crash log");
    }
    // Only the first seven bytes are compared; the literal's terminating NUL is not part of the
    // check.
    if (std::memcmp(data.data(), "tqcrash", 7) != 0) {
        return refuse("Could not decode invalid crash log header");
    }
    // Only version byte 1 is accepted. Any other value is named in the error, for example
    // "...version: 2".
    if (data[7] != 1) {
        return refuse("Could not decode unsupported crash report version: " + std::to_string(data[7]));
    }
    std::unique_ptr<Message, MessageDeleter> message(
        tqcrash__crash_report__unpack(nullptr, data.size() - 8, data.data() + 8));
    if (!message) {
        return refuse("An unknown error occured decoding the crash report");
    }
    std::unique_ptr<TQCrashReport> report(new TQCrashReport());
    try {
        // A Refusal thrown during fill leaves the report partly filled; it is discarded here
        // because refuse returns null.
        Decoder(*message).fill(*report);
    } catch (const Refusal& refusal) {
        return refuse(refusal.text);
    }
    return report;
}

// Linear search in images_ order; the first image whose range holds address wins.
const TQCrashReportBinaryImageInfo* TQCrashReport::imageForAddress(std::uint64_t address) const {
    for (const auto& image : images_) {
        // Tests address - base < size instead of computing base + size, which could overflow. With
        // base 0x1000 and size 0x100, 0x10ff matches and 0x1100 does not.
        if (address >= image.imageBaseAddress() && address - image.imageBaseAddress() < image.imageSize()) {
            return &image;
        }
    }
    return nullptr;
}

} // namespace tqcrash
