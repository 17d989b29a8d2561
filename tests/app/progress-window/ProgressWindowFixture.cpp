#include "tests/app/progress-window/ProgressWindowFixture.h"

#include "tests/app/support/RhythmboxLibraryWriter.h"

#include "app/progress-window/TQCAppProgressWindowController.h"
#include "app/progress-window/TQCAppProgressWindowPrompts.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/app/support/Sources.h"
#include "tests/app/support/TQKitEngineStandIn.h"
#include "tests/support/QtTestSupport.h"

#include <QApplication>

#include <algorithm>

namespace sonvale::test {

void ProgressWindowFixture::SetUp()
{
    scriptedResponder().reset();
    // Each test runs as a new process would, whatever the tests before it answered.
    TQCAppProgressWindowPrompts::forgetProcessWideAnswers();
    // A desktop with Rhythmbox's library and a store address for Lyrebook, so that the export and
    // Lyrebook links are offered.
    qputenv("SONVALE_LYREBOOK_STORE_URL", "https://store.example/lyrebook");
    // Both lists are empty; the file only has to exist for the export link to be offered.
    writeRhythmboxLibrary({}, {});
    // The default palette keeps colours set by an earlier test from reaching this one.
    QApplication::setPalette(QPalette());
    std::filesystem::create_directories(sources());
    std::filesystem::create_directories(destination());
    engine::reset();
}

void ProgressWindowFixture::TearDown()
{
    scriptedResponder().reset();
    // Pumping after the reset lets events queued by the test finish before the next test starts.
    pumpEvents();
}

QString ProgressWindowFixture::addSource(const std::string& name)
{
    const std::filesystem::path file = sources() / name;
    // Writes 0.05 seconds of audio: enough for a real source, short enough to keep the tests
    // quick.
    writeWav(file, 0.05);
    return QString::fromStdString(file.string());
}

std::unique_ptr<TQCAppProgressWindowController> ProgressWindowFixture::openWindow(
    const QStringList& paths, const std::function<void(TQTaskInfoRecord&)>& configure)
{
    TQKitConversionList* list = engine::createList(destination().string());
    // The task info is read, changed and written back, so configure only touches the fields it
    // cares about. A null configure keeps the list's defaults.
    if (configure) {
        TQTaskInfoRecord record;
        TQKitConversionListGetTaskInfo(list, &record);
        configure(record);
        TQKitConversionListSetTaskInfo(list, &record);
    }
    return std::make_unique<TQCAppProgressWindowController>(engine::converter(), list, sourcesOf(paths), QVariantMap(),
                                                            QVariantMap(), &delegate_);
}

bool ProgressWindowFixture::wasStarted(TQKitConversionList* list)
{
    const auto started = engine::startedLists();
    return std::find(started.begin(), started.end(), list) != started.end();
}

bool ProgressWindowFixture::waitUntilStarted(TQCAppProgressWindowController& controller)
{
    TQKitConversionList* list = controller.list();
    return pumpUntil([list] { return wasStarted(list); });
}

} // namespace sonvale::test
