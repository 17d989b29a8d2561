/*
 * Checks the analytics events that the conversion statistics functions post for a conversion list.
 * The fixture creates a fresh list before each test and releases it after. Its helpers fill a
 * task-info record from defaults, attach it to the list, call the preference-event sender and
 * return the posted names after sanitizing. Tests compare those names with the shared prefix plus
 * a suffix, look for a source-count bucket event, or mark items finished with chosen result codes
 * and check the per-extension events of the source-type sender in order.
 */
#include "lifecycle/TQConversionStatistics.h"

#include "engine/TQKitConversionList.h"
#include "engine/TQKitConversionListItem.h"
#include "lifecycle/TQAnalyticsRecorder.h"
#include "platform/tqkit/TQTaskInfoRecord.h"
#include "tests/support/PostedEvents.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using sonvale::test::PostedEvents;
namespace fs = std::filesystem;

// Prefix that every preference event carries; the cases below list only the suffix and add this
// prefix when they check.
const std::string kPref = "ae_cnv_conv_pref_";

// Passes each captured name through TQAnalyticsSanitizeEventName so checks compare sanitized
// names; the raw posted names can differ, as the last test shows with a dotted extension.
std::vector<std::string> recorded(const PostedEvents& posted)
{
    std::vector<std::string> names;
    for (const std::string& name : posted.names())
        names.push_back(TQAnalyticsSanitizeEventName(name.c_str()));
    return names;
}

// A plain membership test, so neither the order nor duplicates matter to the callers that use it.
bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class TQConversionStatisticsTest : public ::testing::Test {
protected:
    // A new list for every test keeps the sources added by one test out of the others; TearDown
    // releases it.
    void SetUp() override { TQKitConversionListCreate(&list_); }
    void TearDown() override { TQKitConversionListRelease(list_); }

    // Attaches the record to the list, then sends while a PostedEvents capture is alive, so the
    // result holds the names from this one send. The list keeps any sources added earlier in the
    // same test.
    std::vector<std::string> preferenceEvents(const TQTaskInfoRecord& info)
    {
        TQKitConversionListSetTaskInfo(list_, &info);
        const PostedEvents posted;
        TQStatsSendConversionPreferenceEvents(list_);
        return recorded(posted);
    }

    // Starting point for every case: a record filled by TQKitTaskInfoInit, which the default-batch
    // test expects to produce the m4a settings.
    static TQTaskInfoRecord defaults()
    {
        TQTaskInfoRecord info;
        TQKitTaskInfoInit(&info);
        return info;
    }

    // Writes a one-byte file for each name in the temporary home so every source exists on disk,
    // then adds all paths in one call. Calls accumulate: a second call adds to the sources already
    // in the list.
    void addFiles(const std::vector<std::string>& names)
    {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            std::ofstream(home_.path() / name) << "x";
            paths.push_back((home_.path() / name).string());
        }
        TQKitConversionListAddSources(list_, paths, 0, 0);
    }

    // Temporary home whose folder holds the source files that addFiles writes.
    sonvale::test::TempHome home_;
    TQKitConversionList* list_ = nullptr;
};

TEST_F(TQConversionStatisticsTest, TheDefaultM4ABatchRecordsItsSettingsInOrder)
{
    // hardware_concurrency may return 0 when the count is unknown, so taking the max with 1 keeps
    // the expected suffix at procn_1 or higher.
    const std::string processors = "procn_" + std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    // The order here is the order the sender posts them; comparing whole vectors fails if any
    // event is missing, extra or moved.
    const std::vector<std::string> expected{"fmt_m4a",           "fmt_m4a_bitrate_spec", "fmt_m4a_codec_37",
                                            "supp_cue_off",      "dir_repl_off",         "tags_transfer_off",
                                            "tags_load_paths_off", processors};
    std::vector<std::string> withBase;
    for (const std::string& suffix : expected)
        withBase.push_back(kPref + suffix);
    EXPECT_EQ(preferenceEvents(defaults()), withBase);
}

TEST_F(TQConversionStatisticsTest, SettingsMapToTheirEvents)
{
    // One row per setting change: what labels failures, change edits a default record, present
    // suffixes must be posted and absent ones must not.
    struct Case {
        const char* what;
        std::function<void(TQTaskInfoRecord&)> change;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"mp3 vbr",
         [](TQTaskInfoRecord& r) {
             // formatCode 1 with VBR is expected to post the mp3 events for VBR, low quality,
             // error protection, sample rate and joint channel mode, and no m4a event.
             r.formatCode = 1;
             r.mp3Options.cbr = false;
             r.mp3Options.useCRC = true;
             r.mp3Options.sampleRate = 44100;
             r.mp3Options.channelMode = 1;
         },
         {"fmt_mp3", "fmt_mp3_vbr", "fmt_mp3_low_quality", "fmt_mp3_error_protect", "fmt_mp3_sample_rate",
          "fmt_mp3_chm_joint"},
         {"fmt_m4a"}},
        {"mp3 cbr as source",
         [](TQTaskInfoRecord& r) {
             // With CBR set, fmt_mp3 is expected while the vbr, low-quality and stereo channel
             // events are not, although channelMode 4 is set.
             r.formatCode = 1;
             r.mp3Options.cbr = true;
             r.mp3Options.cbrHighQuality = true;
             r.mp3Options.channelMode = 4;
         },
         {"fmt_mp3"},
         {"fmt_mp3_vbr", "fmt_mp3_low_quality", "fmt_mp3_chm_stereo"}},
        {"peak at 100", [](TQTaskInfoRecord& r) { r.peakTargetLevel = 100.0; }, {}, {"norm_off", "norm_peak_nonstd"}},
        {"peak at 99.9", [](TQTaskInfoRecord& r) { r.peakTargetLevel = 99.9; }, {"norm_peak_nonstd"}, {"norm_off"}},
        {"no normalization",
         [](TQTaskInfoRecord& r) {
             // A peak target of 0 is expected to post norm_off and to suppress auto_vol_ctl
             // although automatic volume control is on; in the cases above, 100 posts neither
             // norm_off nor norm_peak_nonstd, while 99.9 counts as non-standard.
             r.peakTargetLevel = 0.0;
             r.automaticVolumeControl = true;
         },
         {"norm_off"},
         {"auto_vol_ctl"}},
        {"loudness", [](TQTaskInfoRecord& r) { r.normalizationMethod = 3; }, {"norm_ebu"}, {"norm_off"}},
        {"beside the sources",
         [](TQTaskInfoRecord& r) {
             // Saving beside the sources is expected to suppress copy_non_conv although copying
             // non-converted files is on, and overwritePolicy 1 posts overopt_dontconv.
             r.asSourceFolder = true;
             r.overwritePolicy = 1;
             r.copyNotConvertedFiles = true;
         },
         {"overopt_dontconv", "as_source"},
         {"copy_non_conv"}},
        {"copies to the destination",
         [](TQTaskInfoRecord& r) {
             // With overwritePolicy 0 the overopt_overwrite event is expected to be absent, while
             // both copy settings post their events.
             r.overwritePolicy = 0;
             r.copyNotConvertedFiles = true;
             r.copyImagesAndTexts = true;
         },
         {"copy_non_conv", "copy_img_txt"},
         {"overopt_overwrite", "as_source"}},
        {"effects",
         [](TQTaskInfoRecord& r) {
             // Each nonzero duration and each enabled effect posts its own event; turning on CUE
             // sheets and directory replication removes the _off events that the defaults post.
             r.limitDurationMs = 60000;
             r.fadeInMs = 500;
             r.fadeOutMs = 500;
             r.trimSilence = true;
             r.moveToTrashSourceFiles = true;
             r.supportCUESheets = true;
             r.replicateDirectoryStructure = true;
         },
         {"limit_duration", "fade_in", "fade_out", "trim_silence", "move_to_trash"},
         {"supp_cue_off", "dir_repl_off"}},
        {"stripped tags",
         [](TQTaskInfoRecord& r) {
             // Stripping is expected to win over the other tag settings: transfer and path loading
             // still report off, and network loading posts nothing.
             r.stripTags = true;
             r.transferTags = true;
             r.loadTagsFromNetwork = true;
         },
         {"tags_strip_on", "tags_transfer_off", "tags_load_paths_off"},
         {"tags_load_network"}},
        {"tags from the network",
         [](TQTaskInfoRecord& r) {
             // Without stripping, network loading posts its event, and transfer and path loading,
             // both on, no longer report off.
             r.transferTags = true;
             r.loadTagsFromPaths = true;
             r.loadTagsFromNetwork = true;
         },
         {"tags_load_network"},
         {"tags_transfer_off", "tags_load_paths_off", "tags_strip_on"}},
        {"wav codec",
         [](TQTaskInfoRecord& r) {
             // For formatCode 2 the first further option is posted as the codec number, here
             // fmt_wav_codec_3; the sample rate and channel events stay absent.
             r.formatCode = 2;
             r.furtherOptions3[0] = 3;
         },
         {"fmt_wav", "fmt_wav_codec_3"},
         {"fmt_m4a", "fmt_wav_sample_rate", "fmt_wav_chm_spec"}},
        {"aiff rate and channels",
         [](TQTaskInfoRecord& r) {
             // For formatCode 3 a zero in the first slot posts no codec event, while 48000 and 1
             // in the next two slots post the sample rate and channel events.
             r.formatCode = 3;
             r.furtherOptions3 = {0, 48000, 1, 0};
         },
         {"fmt_aiff", "fmt_aiff_sample_rate", "fmt_aiff_chm_spec"},
         {"fmt_aiff_codec_0", "fmt_wav"}},
        {"flac with a bit depth tells its compression",
         [](TQTaskInfoRecord& r) {
             // A flac record with rate, channels and bit depth set is expected to post all three
             // plus the low compression event; the next case, with zeros in those slots, posts
             // only fmt_flac.
             r.formatCode = 5;
             r.furtherOptions5 = {44100, 2, 1, 2, 0, 0};
         },
         {"fmt_flac", "fmt_flac_sample_rate", "fmt_flac_chm_spec", "fmt_flac_bitdepth_spec", "fmt_flac_comp_low"},
         {"fmt_flac_comp_medium"}},
        {"flac as the source tells no compression",
         [](TQTaskInfoRecord& r) {
             r.formatCode = 5;
             r.furtherOptions5 = {0, 0, 2, 0, 0, 0};
         },
         {"fmt_flac"},
         {"fmt_flac_comp_medium", "fmt_flac_bitdepth_spec", "fmt_flac_sample_rate", "fmt_flac_chm_spec"}},
    };
    // Each case starts from a fresh default record so earlier changes cannot leak; the same list
    // is reused, and it holds no sources here.
    for (const Case& c : cases) {
        TQTaskInfoRecord info = defaults();
        c.change(info);
        const std::vector<std::string> names = preferenceEvents(info);
        for (const std::string& suffix : c.present)
            EXPECT_TRUE(contains(names, kPref + suffix)) << c.what << ": " << suffix;
        for (const std::string& suffix : c.absent)
            EXPECT_FALSE(contains(names, kPref + suffix)) << c.what << ": " << suffix;
    }
}

TEST_F(TQConversionStatisticsTest, TheSourceListIsToldBySizeBucket)
{
    // One source is expected in the bucket named 1.
    addFiles({"one.wav"});
    EXPECT_TRUE(contains(preferenceEvents(defaults()), "ae_cnv_conv_list_src_size_1"));

    std::vector<std::string> more;
    // Eleven more files make twelve sources on the same list, which the test expects in the bucket
    // named 100 and no longer in bucket 1.
    for (int i = 0; i < 11; ++i)
        more.push_back("track" + std::to_string(i) + ".wav");
    addFiles(more);
    TQTaskInfoRecord info = defaults();
    info.acceptPlaylists = true;
    const std::vector<std::string> names = preferenceEvents(info);
    EXPECT_TRUE(contains(names, "ae_cnv_conv_list_src_size_100"));
    EXPECT_FALSE(contains(names, "ae_cnv_conv_list_src_size_1"));
}

TEST_F(TQConversionStatisticsTest, FinishedItemsAreCountedByExtensionAndResult)
{
    // Seven sources: two lower-case .flac, one upper-case .FLAC, and one each of .mp3, .wav, .ogg
    // and .m4a.
    addFiles({"a.flac", "b.flac", "c.FLAC", "d.mp3", "e.wav", "f.ogg", "g.m4a"});
    std::vector<TQKitConversionListItem*> items;
    // The loop below picks the outcome by file name, so it does not depend on the order GetItems
    // returns.
    TQKitConversionListGetItems(list_, items);
    ASSERT_EQ(items.size(), 7u);
    for (TQKitConversionListItem* item : items) {
        const std::string name = fs::path(item->sourcePath()).filename().string();
        // Converted is the default; e.wav and f.ogg fail, and g.m4a gets the raw code 102, which
        // the expected list records as fail_drm_m4a.
        auto code = TQKitConversionListItem::Converted;
        if (name == "e.wav" || name == "f.ogg")
            code = TQKitConversionListItem::Failed;
        if (name == "g.m4a")
            code = static_cast<TQKitConversionListItem::ResultCode>(102);
        item->complete("", 0, code);
    }
    fs::remove(home_.path() / "f.ogg"); // a failed source that is gone is not counted

    // The capture starts after the items are finished, so only the source-type sender's events are
    // compared.
    const PostedEvents posted;
    TQStatsSendSourceTypeEvents(list_);
    const std::vector<std::string> names = recorded(posted);
    // Expected order: flac twice, then mp3, then the failed wav and the code-102 m4a; f.ogg posts
    // nothing because its file was removed.
    const std::vector<std::string> expected{"ae_cnv_conv_srctype_flac", "ae_cnv_conv_srctype_flac",
                                            "ae_cnv_conv_srctype_mp3", "ae_cnv_conv_srctype_fail_wav",
                                            "ae_cnv_conv_srctype_fail_drm_m4a"};
    EXPECT_EQ(names, expected); // .flac (2) before .FLAC and .mp3 (1 each); both .flac spellings record one name
    // The raw first posted name keeps the extension's dot, which the sanitized list no longer
    // shows.
    EXPECT_TRUE(posted.names()[0] == "ae_cnv_conv_srctype_.flac");
}

} // namespace
