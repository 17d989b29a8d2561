// The progress window over the real conversion engine: generated audio goes in, an MP3 comes out
// of a conversion-service process, and the window shows each step; with tags from the network, the
// web tag services (on a loopback server) fill what the source lacks.

#include "app/progress-window/TQCAppProgressWindowController.h"

#include "app/controls/TQNSTextFieldLink.h"
#include "app/progress-window/TQCAppProgressWindowTableCellViewStatus.h"
#include "app/progress-window/TQCAppProgressWindowTableView.h"
#include "engine/Batch.h"
#include "engine/ItemConverter.h"
#include "engine/OnlineTagLookup.h"
#include "engine/ServiceItemRunner.h"
#include "engine/TQKitConversionList.h"
#include "engine/TQKitConverter.h"
#include "engine/TagReader.h"
#include "engine/lookup/ServiceOutages.h"
#include "platform/tqkit-ui/TQKitByteSize.h"
#include "platform/tqkit-ui/TQKitReachability.h"
#include "platform/tqkit/TQKitSettings.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/app/support/ProgressWindowTestSupport.h"
#include "tests/app/support/Sources.h"
#include "tests/engine/AudioTestFiles.h"
#include "tests/engine/FakeTicker.h"
#include "tests/engine/WebTagServices.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace sonvale::test {
namespace {

// Notes every text the status cell of a row shows, right after the cell has repainted.
class StatusTextLog final : public QObject, public TQCAppProgressWindowTableDataRecordSubscriber {
public:
    explicit StatusTextLog(TQCAppProgressWindowTableCellViewStatus* cell) : cell_(cell) {}
    void tableDataRecordCallbackType(TQCAppProgressWindowTableDataRecord*, int) override
    {
        const QString text = cell_->textField()->text();
        if (texts.isEmpty() || texts.last() != text)
            texts.append(text);
    }
    QStringList texts;

private:
    TQCAppProgressWindowTableCellViewStatus* cell_;
};

class ProgressWindowEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scriptedResponder().reset();
        fs::create_directories(sources_);
        fs::create_directories(destination_);
        TQKitConverterOptions options;
        options.runner = std::make_shared<sonvale::engine::ServiceItemRunner>(SONVALE_CONVERT_SERVICE);
        TQKitConverterCreateWithOptions(&converter_, options);
    }
    void TearDown() override
    {
        TQKitConverterDestroy(&converter_);
        scriptedResponder().reset();
    }

    // A batch list as the conversion start fills it: MP3 into the destination folder, tags carried
    // over, and loaded from the network as the Tags page says.
    TQKitConversionList* mp3List(bool tagsFromNetwork = false) const
    {
        TQKitConversionList* list = nullptr;
        TQKitConversionListCreate(&list);
        TQTaskInfoRecord record;
        TQKitTaskInfoInit(&record);
        record.formatCode = kTQTaskInfoFormatMP3;
        TQKitTaskInfoSetDestination(&record, destination_.c_str(), destination_.string().size());
        record.transferTags = true;
        record.loadTagsFromNetwork = tagsFromNetwork;
        TQKitConversionListSetTaskInfo(list, &record);
        return list;
    }

    TempHome home_;
    fs::path sources_ = home_.path() / "Music";
    fs::path destination_ = home_.path() / "Converted";
    TQKitConverter* converter_ = nullptr;
    RecordingDelegate delegate_;
};

// Also: a new user's untagged file (nothing to look it up by) raises no question about artwork.
TEST_F(ProgressWindowEngineTest, OneGeneratedWavBecomesAnMp3AndTheWindowSaysSo)
{
    const fs::path wav = sources_ / "Evening Tone.wav";
    writeWav(wav, 30.0); // long enough for the row to be seen at work
    TQCAppProgressWindowController controller(converter_, mp3List(), sourcesOf({QString::fromStdString(wav.string())}),
                                              QVariantMap(), QVariantMap(), &delegate_);

    // The row appears when the list is handed to the converter.
    ASSERT_TRUE(pumpUntil([&] { return controller.tableView()->rowCount() == 1; }));
    auto* cell = qobject_cast<TQCAppProgressWindowTableCellViewStatus*>(controller.tableView()->cellView(0, 1));
    ASSERT_NE(cell, nullptr);
    StatusTextLog log(cell);
    cell->objectValue()->subscribe(&log);

    ASSERT_TRUE(pumpUntil([&] { return controller.statusBottom()->text() == u"Finished"_s; }, std::chrono::minutes(2)));
    const fs::path mp3 = destination_ / "Evening Tone.mp3";
    EXPECT_TRUE(fs::exists(mp3));
    EXPECT_GT(fs::file_size(mp3), 100'000u);

    EXPECT_EQ(controller.statusTop()->text(), u"Converted 1 of 1 file to \"Converted\""_s);
    ASSERT_FALSE(log.texts.isEmpty());
    EXPECT_TRUE(log.texts.contains(u"Converting..."_s)) << log.texts.join(u" | "_s).toStdString();
    const QString completion = cell->objectValue()->completionStatusName();
    EXPECT_FALSE(completion.isEmpty());
    EXPECT_EQ(log.texts.last(), completion);
    EXPECT_EQ(cell->textField()->text(), completion);
    EXPECT_EQ(cell->backgroundColor(), QColor::fromRgbF(0.95f, 1.0f, 0.95f)); // green, light palette
    EXPECT_TRUE(cell->hyperlinkEnabled());
    EXPECT_EQ(cell->URLs(), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(mp3.string()))});
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
    cell->objectValue()->unsubscribe(&log);
}

// A folder's cover and notes are not converted: the finished window counts them in its summary,
// and the list shows a row for each with its reason below the converted file.
TEST_F(ProgressWindowEngineTest, TheFilesAFolderLeftOutAreCountedAndListed)
{
    const fs::path album = sources_ / "Album";
    fs::create_directories(album);
    writeWav(album / "Song.wav", 1.0);
    std::ofstream(album / "notes.txt") << "Recorded live.\n";
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(Qt::red);
    ASSERT_TRUE(cover.save(QString::fromStdString((album / "cover.jpg").string()), "JPEG"));
    TQCAppProgressWindowController controller(converter_, mp3List(), sourcesOf({QString::fromStdString(album.string())}),
                                              QVariantMap(), QVariantMap(), &delegate_);

    ASSERT_TRUE(pumpUntil([&] { return controller.statusBottom()->text().startsWith(u"Finished"_s); },
                          std::chrono::minutes(2)));
    EXPECT_EQ(controller.statusTop()->text(), u"Converted 1 of 1 file to \"Converted\""_s);
    EXPECT_EQ(controller.statusBottom()->text(),
              u"Finished. Left out 2 files of the source folders: 1 picture, 1 text or document"_s);
    ASSERT_EQ(controller.tableView()->rowCount(), 3);
    QStringList statuses;
    for (int row = 0; row < 3; ++row)
        if (auto* cell = qobject_cast<TQCAppProgressWindowTableCellViewStatus*>(controller.tableView()->cellView(row, 1)))
            statuses.append(cell->textField()->text());
    EXPECT_TRUE(statuses.contains(u"Left out: a picture, not audio"_s)) << statuses.join(u" | "_s).toStdString();
    EXPECT_TRUE(statuses.contains(u"Left out: a text or document, not audio"_s)) << statuses.join(u" | "_s).toStdString();
}

// An audiobook's sheet of 150 chapters over one image, given on its own: every chapter a row and a
// result of its own length, and the window counts them all.
TEST_F(ProgressWindowEngineTest, ASheetOf150ChaptersBecomes150ResultsOfTheirLengths)
{
    constexpr int kChapters = 150, kFramesEach = 15; // 0.2 s
    writeWav(sources_ / "book.wav", kChapters * 0.2 + 1.0);
    const fs::path cue = sources_ / "book.cue";
    std::ofstream(cue, std::ios::binary) << chapterSheet("book.wav", kChapters, kFramesEach);
    TQCAppProgressWindowController controller(converter_, mp3List(), sourcesOf({QString::fromStdString(cue.string())}),
                                              QVariantMap(), QVariantMap(), &delegate_);

    ASSERT_TRUE(pumpUntil([&] { return controller.statusBottom()->text() == u"Finished"_s; }, std::chrono::minutes(5)));
    EXPECT_EQ(controller.tableView()->rowCount(), kChapters);
    EXPECT_EQ(controller.statusTop()->text(), u"Converted 150 of 150 files to \"Converted\""_s);
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d - Chapter.mp3", chapter);
        const double seconds = decodeAudio(destination_ / name).seconds();
        EXPECT_NEAR(seconds, chapter < kChapters ? 0.2 : 1.2, 0.03) << name;
    }
}

// The tracks of a CUE image share its size: the window counts the image once while it converts,
// not once a track.
TEST_F(ProgressWindowEngineTest, TheSizeOfACueImageIsCountedOnce)
{
    writeWav(sources_ / "album.wav", 60.0); // long enough for the line to be seen at work
    const fs::path cue = sources_ / "album.cue";
    std::ofstream(cue, std::ios::binary) << chapterSheet("album.wav", 4, 15 * 75);
    TQCAppProgressWindowController controller(converter_, mp3List(), sourcesOf({QString::fromStdString(cue.string())}),
                                              QVariantMap(), QVariantMap(), &delegate_);
    const QString size = TQKitFormatByteSize(fs::file_size(sources_ / "album.wav"));
    QStringList seen;
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QString line = controller.statusBottom()->text();
            if (line.contains(u" of "_s) && (seen.isEmpty() || seen.last() != line))
                seen.append(line);
            return line == u"Finished"_s;
        },
        std::chrono::minutes(2)));
    EXPECT_EQ(controller.tableView()->rowCount(), 4);
    ASSERT_FALSE(seen.isEmpty());
    for (const QString& line : seen)
        EXPECT_TRUE(line.contains(u" of "_s + size + u" - "_s)) << line.toStdString() << ", size " << size.toStdString();
}

// Stop in a large batch: the items that never started read "Stopped" like the ones cut short, so
// no row is left without a status, down to the last one.
TEST_F(ProgressWindowEngineTest, AfterStopEveryRowOfALargeBatchHasAStatus)
{
    constexpr int kFiles = 2000;
    writeWav(sources_ / "0000.wav", 20.0); // long enough to be stopped at work
    for (int i = 1; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.wav", i);
        fs::create_hard_link(sources_ / "0000.wav", sources_ / name);
    }
    TQCAppProgressWindowController controller(converter_, mp3List(), sourcesOf({QString::fromStdString(sources_.string())}),
                                              QVariantMap(), QVariantMap(), &delegate_);
    ASSERT_TRUE(pumpUntil([&] {
        TQKitConversionList* list = controller.list();
        return list && TQKitConversionListState(list) == TQKitConversionList::Converting;
    }, std::chrono::minutes(2)));
    controller.stopButton();
    ASSERT_TRUE(pumpUntil([&] { return controller.statusBottom()->text() == u"Finished"_s; }, std::chrono::minutes(2)));

    ASSERT_EQ(controller.tableView()->rowCount(), kFiles);
    std::map<std::string, int> completions;
    for (const TQKitConversionListItem* item : controller.list()->batch().items()) {
        EXPECT_EQ(item->status(), TQKitConversionListItem::Completed) << item->name();
        ++completions[item->completionName()];
    }
    EXPECT_GE(completions["Stopped"], kFiles - 64) << "only the few items at work may end otherwise";
    EXPECT_EQ(completions.count(""), 0u);

    controller.tableView()->scrollToBottom();
    pumpEvents();
    auto* last = qobject_cast<TQCAppProgressWindowTableCellViewStatus*>(controller.tableView()->cellView(kFiles - 1, 1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->textField()->text(), u"Stopped"_s);
}

// The engine's network answer for the offline question: no route.
class Offline final : public TQKitReachability {
public:
    Offline() { install(this); }
    ~Offline() override { install(nullptr); }
    bool isReachable() const override { return false; }
};

class ProgressWindowWebTagsTest : public ProgressWindowEngineTest {
protected:
    // An MP3 that names its artist and title, nothing more (no cover).
    fs::path mp3WithArtistAndTitle(const std::string& title = "Blue Lanterns")
    {
        const fs::path wav = sources_ / "tone.wav";
        writeWav(wav, 1.0);
        const fs::path mp3 = sources_ / (title + ".mp3");
        sonvale::engine::ItemJob job{
            .sourcePath = wav, .outputPath = mp3,
            .settings = {sonvale::engine::OutputFormat::Mp3, sonvale::engine::Mp3Options{}},
            .replacementTags = sonvale::engine::TagSet{{{"ARTIST", "The Quiet Harbour"}, {"TITLE", title}}, {}}};
        EXPECT_TRUE(sonvale::engine::ItemConverter::run(job, nullptr, nullptr).status.isOk());
        fs::remove(wav);
        return mp3;
    }

    // The converter again, its tag lookup on a fake clock that the services read too, so that
    // pacing costs no time and arrivals are seen on the lookup's own clock.
    void lookUpOnTheFakeClock()
    {
        TQKitConverterDestroy(&converter_);
        TQKitConverterOptions options;
        options.runner = std::make_shared<sonvale::engine::ServiceItemRunner>(SONVALE_CONVERT_SERVICE);
        options.tagLookup = std::make_shared<sonvale::engine::OnlineTagLookup>(
            sonvale::engine::OnlineTagLookupOptions{ticker_.ticker(), {}, home_.path() / "web-cache"});
        TQKitConverterCreateWithOptions(&converter_, options);
        services_.clock = [this] { return ticker_.read(); };
    }

    // Converts the source in a window until it says "Finished", with `headline` on top; the
    // result's tags.
    sonvale::engine::TagSet convert(const fs::path& source, bool tagsFromNetwork,
                                    const QString& headline = u"Converted 1 of 1 file to \"Converted\""_s)
    {
        TQCAppProgressWindowController controller(converter_, mp3List(tagsFromNetwork),
                                                  sourcesOf({QString::fromStdString(source.string())}), QVariantMap(),
                                                  QVariantMap(), &delegate_);
        EXPECT_TRUE(pumpUntil([&] { return controller.statusBottom()->text() == u"Finished"_s; }, std::chrono::minutes(2)));
        EXPECT_EQ(controller.statusTop()->text(), headline);
        std::vector<fs::path> results;
        for (const auto& entry : fs::recursive_directory_iterator(destination_))
            if (entry.is_regular_file())
                results.push_back(entry.path());
        EXPECT_EQ(results, std::vector<fs::path>{destination_ / source.filename()});
        return results.empty() ? sonvale::engine::TagSet{} : sonvale::engine::TagReader::read(results.front());
    }

    // A FLAC tone at `path` carrying these tags only.
    static fs::path flacWith(const fs::path& path, sonvale::engine::TagSet tags, double seconds = 1.0)
    {
        fs::create_directories(path.parent_path());
        const fs::path wav = path.parent_path() / "tone.wav";
        writeWav(wav, seconds);
        sonvale::engine::ItemJob job{.sourcePath = wav, .outputPath = path,
                                     .settings = {sonvale::engine::OutputFormat::Flac, sonvale::engine::FlacOptions{}},
                                     .replacementTags = std::move(tags)};
        EXPECT_TRUE(sonvale::engine::ItemConverter::run(job, nullptr, nullptr).status.isOk());
        fs::remove(wav);
        return path;
    }

    // Converts the sources in a window, with the tag options as given, until it says "Finished";
    // the results' tags by their names in the destination.
    std::map<std::string, sonvale::engine::TagSet> convertAll(const std::vector<fs::path>& sources,
                                                              bool transferTags = true, bool tagsFromPaths = false)
    {
        TQKitConversionList* list = mp3List(true);
        TQTaskInfoRecord record;
        TQKitConversionListGetTaskInfo(list, &record);
        record.transferTags = transferTags;
        record.loadTagsFromPaths = tagsFromPaths;
        record.supportCUESheets = true;
        TQKitConversionListSetTaskInfo(list, &record);
        QStringList paths;
        for (const fs::path& source : sources)
            paths.append(QString::fromStdString(source.string()));
        TQCAppProgressWindowController controller(converter_, list, sourcesOf(paths), QVariantMap(), QVariantMap(), &delegate_);
        EXPECT_TRUE(pumpUntil([&] { return controller.statusBottom()->text() == u"Finished"_s; }, std::chrono::minutes(3)));
        std::map<std::string, sonvale::engine::TagSet> results;
        for (const auto& entry : fs::recursive_directory_iterator(destination_))
            if (entry.is_regular_file())
                results[entry.path().lexically_relative(destination_).string()] =
                    sonvale::engine::TagReader::read(entry.path());
        return results;
    }

    // The queries of the searches the services were sent.
    std::vector<std::string> searches()
    {
        std::vector<std::string> queries;
        for (const auto& request : services_.requests())
            if (request.path == "/ws/2/recording")
                queries.push_back(request.params.at("query"));
        return queries;
    }

    FakeTicker ticker_;
    WebTagServices services_;
};

TEST_F(ProgressWindowWebTagsTest, TaggedMp3WithoutCoverGetsItsCoverAndAlbumFromTheServices)
{
    const sonvale::engine::TagSet tags = convert(mp3WithArtistAndTitle(), true);
    const std::string front = HarbourLights::jpegNamed("front.jpg");
    EXPECT_EQ(std::string(tags.artwork.data.begin(), tags.artwork.data.end()), front);
    EXPECT_EQ(tags.value("ALBUM"), "Harbour Lights");
    EXPECT_EQ(tags.value("TRACKNUMBER"), "3/12");
    EXPECT_TRUE(scriptedResponder().requests().isEmpty()) << "the option is on: nothing to ask";
}

TEST_F(ProgressWindowWebTagsTest, OfflineTheOptionAsksOnceAndConvertsWithoutLookingUp)
{
    const Offline offline;
    const sonvale::engine::TagSet tags = convert(mp3WithArtistAndTitle(), true);
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Load Missing Tags From Network"_s});
    EXPECT_TRUE(tags.artwork.empty());
    EXPECT_EQ(tags.value("ALBUM"), "");
    EXPECT_EQ(tags.value("TITLE"), "Blue Lanterns");
    EXPECT_TRUE(services_.requests().empty());
}

// Twelve tracks of one album, artist and title only, in one batch on every worker: each address is
// asked once (twelve searches, the release, its cover index and the cover), every track gets its
// own tags, and the requests arrive at least a second apart on the lookup's clock.
TEST_F(ProgressWindowWebTagsTest, AlbumOnEveryWorkerAsksEachAddressOnceASecondApart)
{
    lookUpOnTheFakeClock();
    std::vector<fs::path> sources;
    for (int i = 1; i <= 12; ++i)
        sources.push_back(mp3WithArtistAndTitle(HarbourLights::titleOf(i)));
    const auto results = convertAll(sources);

    ASSERT_EQ(results.size(), 12u);
    for (int i = 1; i <= 12; ++i) {
        const std::string name = HarbourLights::titleOf(i) + ".mp3";
        ASSERT_TRUE(results.contains(name)) << name;
        const sonvale::engine::TagSet& tags = results.at(name);
        EXPECT_EQ(tags.value("TITLE"), HarbourLights::titleOf(i)) << name;
        EXPECT_EQ(tags.value("ALBUM"), "Harbour Lights") << name;
        EXPECT_EQ(tags.value("TRACKNUMBER"), std::to_string(i) + "/12") << name;
        EXPECT_EQ(tags.value("DATE"), "2004") << name;
        EXPECT_EQ(tags.value("MUSICBRAINZ_TRACKID"), HarbourLights::recordingOf(i)) << name;
        EXPECT_EQ(std::string(tags.artwork.data.begin(), tags.artwork.data.end()), HarbourLights::jpegNamed("front.jpg"))
            << name;
    }

    const auto hits = services_.requests();
    std::set<std::string> addresses;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    for (const auto& hit : hits) {
        std::string address = hit.path;
        for (const auto& [name, value] : hit.params)
            address += " " + name + "=" + value;
        addresses.insert(address);
        arrivals.push_back(hit.arrived);
    }
    EXPECT_EQ(hits.size(), 15u);
    EXPECT_EQ(addresses.size(), hits.size()) << "an address was asked more than once";
    std::sort(arrivals.begin(), arrivals.end());
    for (size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - arrivals[i - 1], std::chrono::seconds(1)) << "request " << i;
}

// A captive portal answers the first conversion with its own page: no tags then, and nothing of
// that answer is kept, so the next conversion, with the services back, fills them.
TEST_F(ProgressWindowWebTagsTest, AfterAnUnreadableAnswerTheNextConversionFillsTheTags)
{
    lookUpOnTheFakeClock();
    services_.interceptWith([](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Sign in to Harbour Wi-Fi</body></html>", "text/html");
        return true;
    });
    const sonvale::engine::TagSet first =
        convert(mp3WithArtistAndTitle(), true, u"Converted 1 of 1 file, without tags from the network"_s);
    EXPECT_EQ(first.value("ALBUM"), "");
    EXPECT_TRUE(first.artwork.empty());

    services_.interceptWith(nullptr);
    fs::remove_all(destination_);
    fs::create_directories(destination_);
    const sonvale::engine::TagSet second = convert(mp3WithArtistAndTitle(), true);
    EXPECT_EQ(second.value("ALBUM"), "Harbour Lights");
    EXPECT_EQ(second.value("TRACKNUMBER"), "3/12");
    EXPECT_EQ(std::string(second.artwork.data.begin(), second.artwork.data.end()), HarbourLights::jpegNamed("front.jpg"));
}

// A captive portal answers every search slowly with its own page: each of twelve rows says that
// the tag services could not be read and why, the service is asked only until it has failed a few
// times in a row, and so the batch ends well within twelve waits for it.
TEST_F(ProgressWindowWebTagsTest, ACaptivePortalIsSaidInEveryRowAndStopsBeingWaitedFor)
{
    constexpr auto kPortalDelay = std::chrono::seconds(5);
    constexpr auto kBound = std::chrono::seconds(50); // twelve waits for the portal alone take 60 s
    services_.interceptWith([&](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(kPortalDelay);
        res.set_content("<html><body>Sign in to Harbour Wi-Fi</body></html>", "text/html");
        return true;
    });
    QStringList paths;
    for (int i = 1; i <= 12; ++i)
        paths.append(QString::fromStdString(mp3WithArtistAndTitle(HarbourLights::titleOf(i)).string()));
    TQCAppProgressWindowController controller(converter_, mp3List(true), sourcesOf(paths), QVariantMap(), QVariantMap(),
                                              &delegate_);
    ASSERT_TRUE(pumpUntil([&] { return controller.statusBottom()->text() == u"Finished"_s; }, kBound));

    ASSERT_EQ(controller.tableView()->rowCount(), 12);
    for (int row = 0; row < 12; ++row) {
        auto* cell = qobject_cast<TQCAppProgressWindowTableCellViewStatus*>(controller.tableView()->cellView(row, 1));
        ASSERT_NE(cell, nullptr);
        const QString status = cell->objectValue()->completionStatusName();
        EXPECT_TRUE(status.startsWith(u"Converted ("_s)) << status.toStdString();
        EXPECT_TRUE(status.endsWith(u"the tag services could not be read: MusicBrainz sent a web page instead of its answer)"_s))
            << status.toStdString();
    }
    EXPECT_EQ(searches().size(), size_t(sonvale::engine::lookup::ServiceOutages::kFailuresInARow));
}

// An image tagged as one recording, split by its sheet: each track is looked up by its own title,
// performer and number with the image's album, and gets its own recording; the image's title and
// ids are nobody's.
TEST_F(ProgressWindowWebTagsTest, EachTrackOfACueImageIsFoundAsItsOwnRecording)
{
    const fs::path album = sources_ / "image";
    flacWith(album / "image.flac",
             {{{"TITLE", "Paper Boats"}, {"ARTIST", "The Quiet Harbour"}, {"ALBUM", "Harbour Lights"},
               {"MUSICBRAINZ_TRACKID", "99999999-0000-4000-8000-000000000099"}}, {}},
             3.0);
    std::ofstream(album / "image.cue") << "PERFORMER \"The Quiet Harbour\"\nFILE \"image.flac\" WAVE\n"
                                          "  TRACK 01 AUDIO\n    TITLE \"Song 1\"\n    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    TITLE \"Song 2\"\n    INDEX 01 00:01:00\n"
                                          "  TRACK 03 AUDIO\n    TITLE \"Blue Lanterns\"\n    INDEX 01 00:02:00\n";
    const auto results = convertAll({album / "image.cue"}, true, false);

    ASSERT_EQ(results.size(), 3u);
    for (int number = 1; number <= 3; ++number) {
        const std::string name = "0" + std::to_string(number) + " - " + HarbourLights::titleOf(number) + ".mp3";
        ASSERT_TRUE(results.contains(name)) << name;
        const sonvale::engine::TagSet& tags = results.at(name);
        EXPECT_EQ(tags.value("TITLE"), HarbourLights::titleOf(number));
        EXPECT_EQ(tags.value("TRACKNUMBER"), std::to_string(number) + "/3");
        EXPECT_EQ(tags.value("MUSICBRAINZ_TRACKID"), HarbourLights::recordingOf(number)) << name;
        EXPECT_EQ(tags.value("MUSICBRAINZ_ALBUMID"), HarbourLights::kRelease) << name;
        EXPECT_EQ(tags.value("DATE"), "2004") << name;
    }
    const std::vector<std::string> queries = searches();
    EXPECT_EQ(queries.size(), 3u);
    for (int number = 1; number <= 3; ++number)
        EXPECT_NE(std::find(queries.begin(), queries.end(),
                            "recording:\"" + HarbourLights::titleOf(number) +
                                "\" AND artist:\"The Quiet Harbour\" AND release:\"Harbour Lights\""),
                  queries.end())
            << number;
}

// Without "Transfer tags" the source's own tags stay behind, but what the services found by its
// fingerprint is written; with nothing to find it by, nothing is asked.
TEST_F(ProgressWindowWebTagsTest, WithoutTransferTheLookedUpTagsAreWrittenAndNothingIsAskedInVain)
{
    const fs::path source = flacWith(sources_ / "Blue Lanterns.flac", {{{"COMMENT", "only mine"}}, {}}, 3.0);
    auto results = convertAll({source}, false, false);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.begin()->second.empty()) << "no key for fingerprints: nothing to find it by";
    EXPECT_TRUE(services_.requests().empty());

    fs::remove_all(destination_);
    fs::create_directories(destination_);
    setenv("SONVALE_ACOUSTID_KEY", "test-client-key", 1);
    results = convertAll({source}, false, false);
    ASSERT_EQ(results.size(), 1u);
    const sonvale::engine::TagSet& tags = results.begin()->second;
    EXPECT_EQ(tags.value("TITLE"), "Blue Lanterns");
    EXPECT_EQ(tags.value("ARTIST"), "The Quiet Harbour");
    EXPECT_EQ(tags.value("ALBUM"), "Harbour Lights");
    EXPECT_EQ(tags.value("MUSICBRAINZ_TRACKID"), HarbourLights::kRecording);
    EXPECT_EQ(std::string(tags.artwork.data.begin(), tags.artwork.data.end()), HarbourLights::jpegNamed("front.jpg"));
    EXPECT_EQ(tags.value("COMMENT"), "");
    ASSERT_FALSE(services_.requests().empty());
    EXPECT_EQ(services_.requests().front().path, "/acoustid/lookup");
}

// An untagged file named "<artist>/<album>/<number> - <title>" is searched for by those names.
TEST_F(ProgressWindowWebTagsTest, AFileKnownOnlyByItsNamesIsFound)
{
    const fs::path source =
        flacWith(sources_ / "The Quiet Harbour" / "Harbour Lights" / "03 - Blue Lanterns.flac", {}, 1.0);
    const auto results = convertAll({source}, true, true);
    ASSERT_EQ(results.size(), 1u);
    const sonvale::engine::TagSet& tags = results.begin()->second;
    EXPECT_EQ(tags.value("TITLE"), "Blue Lanterns");
    EXPECT_EQ(tags.value("ALBUMARTIST"), "The Quiet Harbour");
    EXPECT_EQ(tags.value("DATE"), "2004");
    EXPECT_EQ(tags.value("MUSICBRAINZ_TRACKID"), HarbourLights::kRecording);
    EXPECT_FALSE(tags.artwork.empty());
    EXPECT_EQ(searches(), std::vector<std::string>{
                              R"(recording:"Blue Lanterns" AND artist:"The Quiet Harbour" AND release:"Harbour Lights")"});
}

} // namespace
} // namespace sonvale::test
