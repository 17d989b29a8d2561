/*
 * Tests for the crash report model classes. Each test builds logs, threads, binaries and exception
 * models and checks them in four ways: their JSON dictionaries, their read-back from a keyed
 * archive, their validity check with its logged message, and the stack-trace and error-report
 * helpers. The fixture registers the crashes module classes when it is built, before any test
 * archives or unarchives. The free helpers return fresh, valid objects, so each test changes its
 * own copy.
 */
#include "crashes/TQTMAppleErrorLog.h"
#include "crashes/TQTMBinary.h"
#include "crashes/TQTMCrashesArchiverUtil.h"
#include "crashes/TQTMErrorAttachmentLog.h"
#include "crashes/TQTMErrorReport.h"
#include "crashes/TQTMExceptionModel.h"
#include "crashes/TQTMHandledErrorLog.h"
#include "crashes/TQTMStackFrame.h"
#include "crashes/TQTMThread.h"
#include "crashes/TQTMWrapperException.h"
#include "crashes/TQTMWrapperExceptionModel.h"
#include "telemetry/TQTMDevice.h"
#include "telemetry/TQTMError.h"
#include "telemetry/TQTMUtility.h"

#include "tests/crashes/ErrorModelFixtures.h"
#include "tests/telemetry/ModelFixtures.h"
#include "tests/telemetry/TelemetryTestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

using namespace sonvale;

namespace {

// Each test gets a new fixture, so the registration in the constructor runs before every test body
// and all of its archive round trips.
class TQTMErrorLogModelTest : public test::TelemetryTest {
protected:
    TQTMErrorLogModelTest() { TQTMCrashesArchiverUtil::addAllowedCrashesModuleClasses(); }

    // Round trip through the archive: it archives the object by address and unarchives it as T.
    // Tests assert that the returned pointer is non-null before they use it.
    template <class T>
    std::shared_ptr<T> archivedAndRead(const T& object)
    {
        return TQTMUtility::unarchiveKeyedData<T>(TQTMUtility::archiveKeyedData(&object));
    }
};

// A handled error with the fields its validity check asks for (device, errorId, exception), plus a
// timestamp. Validity cases clear one of them to see which field gets named.
std::shared_ptr<TQTMHandledErrorLog> validHandledError()
{
    auto log = std::make_shared<TQTMHandledErrorLog>();
    log->setTimestamp(test::fixedTimestamp());
    log->setDevice(test::fixedDevice());
    log->setErrorId("E1");
    log->setException(test::fixedExceptionModel());
    return log;
}

// A text attachment of "hello" named notes.txt. The attachment factory gives every call a new
// attachment id, which is why the fixture test at 159 pins one.
std::shared_ptr<TQTMErrorAttachmentLog> validAttachment()
{
    auto log = TQTMErrorAttachmentLog::attachmentWithTextFilename("hello", "notes.txt");
    log->setTimestamp(test::fixedTimestamp());
    log->setDevice(test::fixedDevice());
    log->setErrorId("E1");
    return log;
}

// A wrapper model with frames copied from the fixture exception and one inner exception. Putting
// it in a crash log makes the archive round trip carry nested models and a subclass.
std::shared_ptr<TQTMWrapperExceptionModel> wrapperExceptionModel()
{
    auto model = std::make_shared<TQTMWrapperExceptionModel>();
    model->setType("System.IO.IOException");
    model->setFrames(test::fixedExceptionModel()->frames());
    model->setWrapperSdkName("wrapper");
    model->setInnerExceptions(TQTMWrapperExceptionModel::InnerExceptions{test::fixedExceptionModel()});
    return model;
}

} // namespace

// Every key but "device" is compared with the literal. The device is checked separately against
// the fixture device's own serialization, so the literal does not repeat it.
TEST_F(TQTMErrorLogModelTest, CrashLogWritesEveryFieldUnderItsKey)
{
    const TQTMJson json = test::completeCrashLog()->serializeToDictionary();
    const TQTMJson expected = TQTMJson::parse(R"({
        "type": "appleError", "timestamp": "2021-03-04T05:06:07.089Z",
        "sid": "6F2C2B5C-0E1A-4C3B-9A7E-2D51B2D8A0F3", "userId": "alice",
        "id": "1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "processId": 4242, "processName": "sonvale",
        "parentProcessId": 1, "parentProcessName": "systemd", "errorThreadId": 7, "fatal": true,
        "appLaunchTimestamp": "2021-03-04T05:05:07.089Z",
        "primaryArchitectureId": 16777223, "architectureVariantId": 3,
        "applicationPath": "/usr/bin/sonvale", "osExceptionType": "SIGSEGV",
        "osExceptionCode": "SEGV_MAPERR", "osExceptionAddress": "0x0",
        "threads": [{"id": 7,
                     "frames": [{"address": "0x0000000000401000", "code": "0x400000 + 4096"},
                                {"address": "0x00007f0000001000", "code": "0x7f0000000000 + 4096"}],
                     "exception": {"type": "std::runtime_error", "message": "disk full",
                                   "stackTrace": "0 sonvale 0x1 main + 1",
                                   "frames": [{"address": "0x0000000000401000", "code": "0x400000 + 4096"},
                                              {"address": "0x0000000000401010", "code": "0x400000 + 4112"}]}}],
        "binaries": [{"id": "2F1E8C0D4A5B6C7D8E9F0A1B2C3D4E5F", "startAddress": "0x0000000000400000",
                      "endAddress": "0x0000000000412fff", "name": "sonvale", "path": "/usr/bin/sonvale",
                      "primaryArchitectureId": 16777223, "architectureVariantId": 3}],
        "registers": {"rip": "0x0000000000401000", "rsp": "0x00007ffc00000000"}
    })");
    // The key is erased from a copy so that the failure message at 99 can still dump the full
    // JSON.
    TQTMJson withoutDevice = json;
    withoutDevice.erase("device");
    EXPECT_EQ(nlohmann::json(withoutDevice), nlohmann::json(expected)) << json.dump(2);
    EXPECT_EQ(json["device"], test::fixedDevice()->serializeToDictionary());
    EXPECT_TRUE(test::completeCrashLog()->isValid());
}

// An unset "fatal" is written as false by the crash log, while a handled error log leaves the key
// out entirely.
TEST_F(TQTMErrorLogModelTest, FatalIsWrittenEvenWhenNeverSet)
{
    TQTMAppleErrorLog crash;
    EXPECT_EQ(crash.serializeToDictionary()["fatal"], false);
    TQTMHandledErrorLog handled;
    EXPECT_FALSE(handled.serializeToDictionary().contains("fatal"));
}

TEST_F(TQTMErrorLogModelTest, EveryClassReadsBackEqualFromAnArchive)
{
    const auto wrapperModel = wrapperExceptionModel();

    const auto crash = test::completeCrashLog();
    // A wrapper model as the exception makes the dynamic cast below check that the subclass, not
    // just its base, comes back from the archive.
    crash->setException(wrapperModel);
    crash->setProperties(TQTMLogWithProperties::Properties{{"k", "v"}});
    const auto readCrash = archivedAndRead(*crash);
    ASSERT_TRUE(readCrash);
    EXPECT_TRUE(readCrash->isEqual(*crash));
    EXPECT_EQ(readCrash->serializeToDictionary(), crash->serializeToDictionary());
    // The exception keeps its own class through the archive.
    EXPECT_TRUE(std::dynamic_pointer_cast<TQTMWrapperExceptionModel>(readCrash->exception()));

    const auto handled = validHandledError();
    EXPECT_TRUE(archivedAndRead(*handled)->isEqual(*handled));

    const auto attachment = validAttachment();
    // The bytes include 0 and 255, the ends of the byte range.
    attachment->setData(TQTMErrorAttachmentLog::Data{0, 1, 2, 255});
    const auto readAttachment = archivedAndRead(*attachment);
    ASSERT_TRUE(readAttachment);
    EXPECT_TRUE(readAttachment->isEqual(*attachment));
    EXPECT_EQ(readAttachment->attachmentId(), attachment->attachmentId());

    TQTMWrapperException wrapper;
    wrapper.setModelException(wrapperModel);
    wrapper.setExceptionData(std::vector<uint8_t>{9, 8, 7});
    wrapper.setProcessId(4242);
    const auto readWrapper = archivedAndRead(wrapper);
    ASSERT_TRUE(readWrapper);
    EXPECT_EQ(readWrapper->serializeToDictionary(), wrapper.serializeToDictionary());
    // The wrapper's exception data is serialized as text, and the test pins that exact text for
    // the bytes 9, 8, 7.
    EXPECT_EQ(readWrapper->serializeToDictionary()["exceptionData"], "CQgH");
}

// The JSON and the archive of every kind of crash model object, byte for byte as committed in
// tests/crashes/fixtures: a field list that changed a key or an order would change them. With
// SONVALE_WRITE_FIXTURES=1 the test writes them anew instead (for a change of format on purpose).
TEST_F(TQTMErrorLogModelTest, JsonAndArchivesStayByteForByteTheCommittedOnes)
{
    const auto wrapperModel = wrapperExceptionModel();
    const auto crash = test::completeCrashLog();
    crash->setException(wrapperModel);
    // These fields are set beyond the complete crash log so that the committed files also cover
    // them.
    crash->setExceptionType("std::runtime_error");
    crash->setExceptionReason("disk full");
    crash->setSelectorRegisterValue("read");
    crash->setProperties(TQTMLogWithProperties::Properties{{"k", "v"}});
    const auto attachment = validAttachment();
    // Pinned because every new attachment draws its own id. Without it, the JSON and the archive
    // would differ on every run.
    attachment->setAttachmentId("9C4D3A2B-1E0F-4A5B-8C7D-6E5F4A3B2C1D");
    TQTMWrapperException wrapper;
    wrapper.setModelException(wrapperModel);
    wrapper.setExceptionData(std::vector<uint8_t>{9, 8, 7});
    wrapper.setProcessId(4242);

    const auto handled = validHandledError();
    const std::pair<const char*, const TQTMSerializableObject*> objects[] = {
        {"crash-log", crash.get()},
        {"handled-error", handled.get()},
        {"error-attachment", attachment.get()},
        {"wrapper-exception", &wrapper},
    };
    // The folder comes from the build as a macro.
    const std::filesystem::path folder = SONVALE_CRASHES_FIXTURES;
    // Write mode depends only on whether the variable exists, so any value, including 0, rewrites
    // the files instead of comparing.
    const bool write = std::getenv("SONVALE_WRITE_FIXTURES") != nullptr;
    for (const auto& [name, object] : objects) {
        const std::string json = object->serializeToDictionary().dump();
        // Archived through the base pointer, as the archive of each object's own class.
        const auto archive = TQTMUtility::archiveKeyedData(object);
        ASSERT_TRUE(archive) << name;
        const std::string archived(archive->begin(), archive->end());
        // Each object is checked twice: its compact JSON against name.json and its archive bytes
        // against name.archive.
        for (const auto& [extension, bytes] : {std::pair{".json", json}, std::pair{".archive", archived}}) {
            const auto path = folder / (std::string(name) + extension);
            if (write) {
                // In write mode nothing is compared, so the test passes whatever the bytes are.
                std::ofstream(path, std::ios::binary) << bytes;
                continue;
            }
            std::ifstream in(path, std::ios::binary);
            // A missing file ends the test here rather than comparing against an empty string.
            ASSERT_TRUE(in) << path;
            EXPECT_EQ(bytes, std::string(std::istreambuf_iterator<char>(in), {})) << path;
        }
    }
}

// A default thread writes "frames" as an empty array. One whose frames were set to nullopt omits
// the key after the round trip and is not valid.
TEST_F(TQTMErrorLogModelTest, ThreadWritesFramesAsMadeOrAsArchived)
{
    EXPECT_EQ(TQTMThread().serializeToDictionary()["frames"], TQTMJson::array());

    TQTMThread bare;
    bare.setThreadId(3);
    bare.setFrames(std::nullopt);
    const auto read = archivedAndRead(bare);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->serializeToDictionary().contains("frames"));
    EXPECT_FALSE(read->isValid());
}

// Each case calls isValid on a freshly built object. It expects exactly one logged line naming the
// first field found missing, or no line at all when the object is valid.
TEST_F(TQTMErrorLogModelTest, ValidityNamesTheFirstMissingField)
{
    struct Case {
        // An empty expectedLine means the object must be valid and must log nothing.
        std::string expectedLine; // empty: valid
        std::function<bool()> isValid;
    };
    // Returns a case that builds a new complete crash log on every call and applies one change, so
    // no case sees another's change.
    auto crashWithout = [](std::function<void(TQTMAppleErrorLog&)> change) {
        return [change] {
            auto log = test::completeCrashLog();
            change(*log);
            return log->isValid();
        };
    };
    auto attachmentWith = [](std::function<void(TQTMErrorAttachmentLog&)> change) {
        return [change] {
            auto log = validAttachment();
            change(*log);
            return log->isValid();
        };
    };
    const std::vector<Case> cases = {
        {"TQTMAppleErrorLog: \"device\" is not valid.",
         crashWithout([](auto& log) { log.setDevice(nullptr); })},
        {"TQTMAppleErrorLog: \"errorId\" is not valid.",
         crashWithout([](auto& log) { log.setErrorId(std::nullopt); })},
        {"TQTMAppleErrorLog: \"processId\" is not valid.",
         crashWithout([](auto& log) { log.setProcessId(std::nullopt); })},
        {"TQTMAppleErrorLog: \"processName\" is not valid.",
         crashWithout([](auto& log) { log.setProcessName(std::nullopt); })},
        {"TQTMAppleErrorLog: \"primaryArchitectureId\" is not valid.",
         crashWithout([](auto& log) { log.setPrimaryArchitectureId(std::nullopt); })},
        {"TQTMAppleErrorLog: \"applicationPath\" is not valid.",
         crashWithout([](auto& log) { log.setApplicationPath(std::nullopt); })},
        {"TQTMAppleErrorLog: \"osExceptionType\" is not valid.",
         crashWithout([](auto& log) { log.setOsExceptionType(std::nullopt); })},
        {"TQTMAppleErrorLog: \"osExceptionCode\" is not valid.",
         crashWithout([](auto& log) { log.setOsExceptionCode(std::nullopt); })},
        {"TQTMAppleErrorLog: \"osExceptionAddress\" is not valid.",
         crashWithout([](auto& log) { log.setOsExceptionAddress(std::nullopt); })},
        // Nested objects take no part.
        {"", crashWithout([](auto& log) {
             // Empty nested threads, binaries and exception leave the log valid: the crash log's
             // check does not look into them.
             auto empty = std::make_shared<TQTMThread>();
             log.setThreads(TQTMAppleErrorLog::Threads{empty});
             log.setBinaries(TQTMAppleErrorLog::Binaries{std::make_shared<TQTMBinary>()});
             log.setException(std::make_shared<TQTMExceptionModel>());
         })},
        {"TQTMHandledErrorLog: \"exception\" is not valid.",
         [] {
             // A handled error is invalid without an exception, but valid with an empty one, as
             // the next case shows.
             auto log = validHandledError();
             log->setException(nullptr);
             return log->isValid();
         }},
        {"",
         [] {
             auto log = validHandledError();
             log->setException(std::make_shared<TQTMExceptionModel>());
             return log->isValid();
         }},
        {"TQTMErrorAttachmentLog: \"errorId\" is not valid.",
         attachmentWith([](auto& log) { log.setErrorId(std::nullopt); })},
        {"TQTMErrorAttachmentLog: \"data\" is not valid.",
         attachmentWith([](auto& log) { log.setData(std::nullopt); })},
        {"TQTMErrorAttachmentLog: \"contentType\" is not valid.",
         attachmentWith([](auto& log) { log.setContentType(std::nullopt); })},
        {"", attachmentWith([](auto& log) { log.setData(TQTMErrorAttachmentLog::Data{}); })},
        {"TQTMThread: \"frames\" is not valid.",
         [] {
             // A thread given only an id fails on "frames".
             TQTMThread thread;
             thread.setThreadId(1);
             return thread.isValid();
         }},
        {"TQTMExceptionModel: \"frames\" is not valid.",
         [] {
             TQTMExceptionModel model;
             model.setType("t");
             // An explicitly empty frame list fails the same way a missing one would.
             model.setFrames(TQTMExceptionModel::Frames{});
             return model.isValid();
         }},
        {"TQTMBinary: \"path\" is not valid.",
         [] {
             // Every other field the binary needs is set, so "path" is the first one missing.
             TQTMBinary binary;
             binary.setBinaryId("id");
             binary.setStartAddress("0x1");
             binary.setEndAddress("0x2");
             binary.setName("n");
             return binary.isValid();
         }},
    };
    for (const Case& c : cases) {
        // Cleared so that each case is judged only by the lines its own isValid call logs.
        logs.clear();
        EXPECT_EQ(c.isValid(), c.expectedLine.empty()) << c.expectedLine;
        const std::vector<std::string> lines = logs.messages();
        if (c.expectedLine.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.expectedLine});
    }
}

// Empty attachment data is serialized as an empty string, not omitted. The default attachment's
// "hello" is serialized as the text pinned at 310.
TEST_F(TQTMErrorLogModelTest, EmptyAttachmentIsSentAsEmptyText)
{
    const auto attachment = validAttachment();
    attachment->setData(TQTMErrorAttachmentLog::Data{});
    const TQTMJson json = attachment->serializeToDictionary();
    EXPECT_EQ(json["data"], "");
    EXPECT_EQ(validAttachment()->serializeToDictionary()["data"], "aGVsbG8=");
    EXPECT_EQ(json["fileName"], "notes.txt");
    EXPECT_EQ(json["contentType"], "text/plain");
    // A new attachment has its own upper-case UUID.
    const std::string id = json["id"];
    // The id has to parse as a UUID and print back unchanged, so it is already in the printed
    // form, upper case.
    EXPECT_EQ(Uuid::fromString(id).value_or(Uuid()).toString(), id);
    // Two calls to validAttachment produce different ids.
    EXPECT_NE(validAttachment()->attachmentId(), attachment->attachmentId());
}

// Equality needs every field to match and the same class: a changed filename or sid breaks it, and
// an attachment and a handled error differ in both directions.
TEST_F(TQTMErrorLogModelTest, AttachmentsAreEqualOnlyWithEveryFieldAndTheirOwnClass)
{
    const auto a = validAttachment();
    auto copy = archivedAndRead(*a);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(a->isEqual(*copy));
    copy->setFilename("other.txt");
    EXPECT_FALSE(a->isEqual(*copy));
    // Read back again so that the sid change is the only difference from the original.
    copy = archivedAndRead(*a);
    copy->setSid("S");
    EXPECT_FALSE(a->isEqual(*copy));

    TQTMHandledErrorLog handled;
    EXPECT_FALSE(a->isEqual(handled));
    EXPECT_FALSE(handled.isEqual(*a));
}

// Of the four lines only two become frames. The line of exactly five parts is dropped, and so is
// the CoreFoundation line. The first frame takes its file, address, class and method from the
// bracketed method line, and has no code or line number.
TEST_F(TQTMErrorLogModelTest, StackLinesWithMoreThanFivePartsBecomeFrames)
{
    const auto frames = TQTMExceptionModel::loadStackTrace({
        "0   libtag   0x00007f0000001000 -[TQFile read] + 42",
        "1   CoreFoundation   0x00007fff2 __exceptionPreprocess + 250",
        "a b c d e",
        "a-b[c]d+e?f",
    });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]->fileName(), "libtag");
    EXPECT_EQ(frames[0]->address(), "0x00007f0000001000");
    EXPECT_EQ(frames[0]->className(), "TQFile");
    EXPECT_EQ(frames[0]->methodName(), "read");
    EXPECT_FALSE(frames[0]->code());
    EXPECT_FALSE(frames[0]->lineNumber());
    // The second frame comes from the fourth line, split at its punctuation: file "b", method "e".
    EXPECT_EQ(frames[1]->fileName(), "b");
    EXPECT_EQ(frames[1]->methodName(), "e");
}

TEST_F(TQTMErrorLogModelTest, ExceptionModelsTakeTheCallersStack)
{
    // A model built from an error takes the error's domain as its type and its text as its
    // message, and fills its frames from the calling stack, which is non-empty and makes the model
    // valid.
    const auto fromError = TQTMExceptionModel::initWithError(TQTMError::ofCode(TQTMError::kCanceled));
    EXPECT_EQ(fromError->type(), TQTMError::kDomain);
    EXPECT_EQ(fromError->message(), "The operation was canceled.");
    ASSERT_TRUE(fromError->frames());
    EXPECT_FALSE(fromError->frames()->empty());
    EXPECT_TRUE(fromError->isValid());

    const auto fromException = TQTMExceptionModel::initWithException(std::out_of_range("index 9"));
    // A model built from an exception takes the standard class name as its type and what() as its
    // message.
    EXPECT_EQ(fromException->type(), "std::out_of_range");
    EXPECT_EQ(fromException->message(), "index 9");

    const auto given = TQTMExceptionModel::initWithTypeExceptionMessageStackTrace(
        "T", "M", std::vector<std::string>{"0 img 0x1 a.b + 2", "1 img 0x2 c.d + 3"});
    // Given stack lines are joined with newlines into stackTrace, and each line also becomes one
    // frame.
    EXPECT_EQ(given->stackTrace(), "0 img 0x1 a.b + 2\n1 img 0x2 c.d + 3");
    EXPECT_EQ(given->frames()->size(), 2u);
}

TEST_F(TQTMErrorLogModelTest, ReportKnowsAKillAndDescribesItself)
{
    // Builds a report where only the signal and the process id vary.
    auto report = [](std::optional<std::string> signal, uint64_t pid) {
        return TQTMErrorReport("ID", "KEY", std::move(signal), std::nullopt, std::nullopt,
                               test::fixedTimestamp(), std::nullopt, "X86-64", "x86_64",
                               "/usr/bin/sonvale", std::nullopt, std::nullopt, nullptr, pid);
    };
    // The kill signal is matched regardless of case. Another signal, or no signal, is not a kill.
    EXPECT_TRUE(report("sigKill", 0).isAppKill());
    EXPECT_TRUE(report("SIGKILL", 0).isAppKill());
    EXPECT_FALSE(report("SIGSEGV", 0).isAppKill());
    EXPECT_FALSE(report(std::nullopt, 0).isAppKill());

    // A process id of 0 omits appProcessIdentifier. A non-zero id is written as a decimal string,
    // as 4242 shows.
    EXPECT_FALSE(report("SIGSEGV", 0).serializeToDictionary().contains("appProcessIdentifier"));
    const TQTMJson json = report("SIGSEGV", 4242).serializeToDictionary();
    EXPECT_EQ(json["appProcessIdentifier"], "4242");
    EXPECT_EQ(json["incidentIdentifier"], "ID");
    EXPECT_EQ(json["appStartTime"], "2021-03-04T05:06:07.089Z");
}
