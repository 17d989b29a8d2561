// The launched application against the web tag services on a loopback server. The application
// decodes a found cover itself, through the media libraries it loads on first use, so this runs the
// built program rather than the engine in a test.
#include "engine/ItemConverter.h"
#include "engine/TagReader.h"
#include "platform/tqkit/TQKitSettingsStore.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/WebTagServices.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using sonvale::test::HarbourLights;

namespace {

// An MP3 at `path` that names its artist and title, nothing more.
void writeMp3WithArtistAndTitle(const fs::path& path)
{
    const fs::path wav = path.parent_path() / "tone.wav";
    sonvale::test::writeToneWav(wav, {.seconds = 1});
    const sonvale::engine::ItemJob job{
        .sourcePath = wav, .outputPath = path,
        .settings = {sonvale::engine::OutputFormat::Mp3, sonvale::engine::Mp3Options{}},
        .replacementTags = sonvale::engine::TagSet{{{"ARTIST", "The Quiet Harbour"}, {"TITLE", "Blue Lanterns"}}, {}}};
    ASSERT_TRUE(sonvale::engine::ItemConverter::run(job, nullptr, nullptr).status.isOk());
    fs::remove(wav);
}

} // namespace

TEST(SonvaleWebTagsLaunchTest, TheCoverTheServicesFoundReachesTheResult)
{
    const sonvale::test::TempDir folder;
    const sonvale::test::WebTagServices services; // points this process's environment at itself
    const fs::path home = folder.path() / "home";
    fs::create_directories(home / ".config/Sonvale");
    fs::create_directories(folder.path() / "run");
    ::chmod((folder.path() / "run").c_str(), 0700);
    const fs::path source = folder.path() / "Blue Lanterns.mp3";
    writeMp3WithArtistAndTitle(source);

    TQKitSettingsStore settings(home / ".config/Sonvale/settings.json");
    settings.setValue(TQKitSettingsStore::Kind::Text, "TQKitSettingsRecords", "Tags",
                      R"({"transferTags":true,"loadTagsFromNetwork":true})");
    // Nobody is there to answer the offer to look up missing artwork.
    settings.setValue(TQKitSettingsStore::Kind::Text, "TQCSettingConfirmation",
                      "TQCProgressWindowShowLoadAlbumArtworksPrompt", std::to_string(std::time(nullptr)));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, QString::fromStdString(home.string()));
    for (const QString& name : {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s})
        environment.remove(name);
    environment.insert(u"XDG_RUNTIME_DIR"_s, QString::fromStdString((folder.path() / "run").string()));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QString::fromStdString((sonvale::test::buildDir() / "bin/sonvale").string()),
              {QString::fromStdString(source.string())});
    ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();

    const fs::path result = home / "Music/Sonvale/Blue Lanterns.m4a";
    const bool converted = sonvale::test::pumpUntil([&] { return fs::exists(result) || app.state() != QProcess::Running; }, 2min);
    const std::string said = app.readAllStandardError().toStdString();
    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(converted && fs::exists(result)) << said;

    const sonvale::engine::TagSet tags = sonvale::engine::TagReader::read(result);
    EXPECT_EQ(tags.value("ALBUM"), "Harbour Lights");
    EXPECT_EQ(std::string(tags.artwork.data.begin(), tags.artwork.data.end()), HarbourLights::jpegNamed("front.jpg"))
        << "the cover decoded in the application";
}
