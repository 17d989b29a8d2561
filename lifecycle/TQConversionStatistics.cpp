/*
 * Turns a conversion list's settings and items into analytics events.
 * TQStatsSendConversionPreferenceEvents reads the task's settings record once and hands it to
 * settingsEvents and listEvents. Those post one event per notable choice under kPrefBase, and one
 * per list size and source kind under kListBase. TQStatsSendSourceTypeEvents walks the items with
 * countSourceType and tallies file extensions into converted, failed and copy-protected maps.
 * postMostFrequent then posts the leading extensions of each map under its own base. Every event
 * goes through TQAnalyticsPostEventWithSuffix as a base and a suffix.
 */
#include "lifecycle/TQConversionStatistics.h"

#include "engine/TQKitConversionList.h"
#include "lifecycle/TQAnalytics.h"
#include "platform/tqkit/TQKitPaths.h"
#include "platform/tqkit/TQTaskInfoRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPrefBase = "ae_cnv_conv_pref";
constexpr const char* kListBase = "ae_cnv_conv_list_src";
// Indexed by position: 0 for converted items, 1 for failed and 2 for copy-protected, as
// TQStatsSendSourceTypeEvents uses them.
constexpr const char* kSourceTypeBases[] = {"ae_cnv_conv_srctype", "ae_cnv_conv_srctype_fail",
                                            "ae_cnv_conv_srctype_fail_drm"};
// Holds a formatted suffix and its terminator; snprintf cuts anything longer than 259 characters.
constexpr size_t kFormattedBytes = 260;
// Caps each source-type map at its 16 most frequent extensions.
constexpr size_t kMostFrequentTypes = 16;
// Levels at or below this count as normalization off, which also keeps log10 away from zero and
// negative levels.
constexpr double kLevelOff = 0.0001;

// Output format codes beyond those the settings pages write.
constexpr int kFormatAIFF = 3;
constexpr int kFormatFLAC = 5;
constexpr int kFormatMP3Normalized = 6;

// Item flags and result codes that the source-type statistics look at.
constexpr uint32_t kItemFromDisc = 0x40;
constexpr uint32_t kItemSkipped = 0x1000;
constexpr int kResultCopyProtected = 102;

void pref(const char* suffix) { TQAnalyticsPostEventWithSuffix(kPrefBase, suffix); }

void prefFormatted(const char* format, int value)
{
    char suffix[kFormattedBytes];
    // The format has one integer conversion, filled from `value`; for example "procn_%i" with 8
    // gives "procn_8".
    std::snprintf(suffix, sizeof suffix, format, value);
    pref(suffix);
}

void mp3Events(const TQMP3SettingsRecord& mp3, const char* firstSuffix)
{
    pref(firstSuffix);
    // Only departures from the defaults are posted: VBR, low quality, CRC, a fixed sample rate.
    // The base event in `firstSuffix` is always sent.
    if (!mp3.cbr)
        pref("fmt_mp3_vbr");
    if (!mp3.cbrHighQuality)
        pref("fmt_mp3_low_quality");
    if (mp3.useCRC)
        pref("fmt_mp3_error_protect");
    if (mp3.sampleRate != 0)
        pref("fmt_mp3_sample_rate");
    static constexpr const char* kChannelModes[] = {"fmt_mp3_chm_stereo", "fmt_mp3_chm_joint", "fmt_mp3_chm_force",
                                                    "fmt_mp3_chm_mono"};
    // The range check keeps out-of-range modes from indexing past the four names; such modes post
    // nothing further.
    if (mp3.channelMode >= 0 && mp3.channelMode < 4)
        pref(kChannelModes[mp3.channelMode]);
}

// WAV and AIFF keep codec, sample rate and channel count in the first slots of the engine's
// further options.
void pcmEvents(const TQTaskInfoRecord& info, const std::string& name)
{
    const int32_t codec = info.furtherOptions3[0];
    const int32_t sampleRate = info.furtherOptions3[1];
    const int32_t channels = info.furtherOptions3[2];
    pref(name.c_str());
    if (sampleRate != 0)
        pref((name + "_sample_rate").c_str());
    if (channels != 0)
        pref((name + "_chm_spec").c_str());
    if (codec != 0)
        prefFormatted((name + "_codec_%i").c_str(), codec);
}

// FLAC keeps sample rate, channel count, compression (1 low, 2 medium, 3 high) and bit depth (0 as
// the source) in its own slots. The compression level is told only beside a chosen bit depth.
void flacEvents(const TQTaskInfoRecord& info)
{
    const int32_t sampleRate = info.furtherOptions5[0];
    const int32_t channels = info.furtherOptions5[1];
    const int32_t compression = info.furtherOptions5[2];
    const int32_t bitDepth = info.furtherOptions5[3];
    pref("fmt_flac");
    if (sampleRate != 0)
        pref("fmt_flac_sample_rate");
    if (channels != 0)
        pref("fmt_flac_chm_spec");
    // With bit depth 0 (as the source), neither the bit-depth nor the compression event is sent.
    if (bitDepth == 0)
        return;
    pref("fmt_flac_bitdepth_spec");
    // High compression (3) and any other value post no compression event.
    if (compression == 2)
        pref("fmt_flac_comp_medium");
    else if (compression == 1)
        pref("fmt_flac_comp_low");
}

// Formats without a case here post no format event at all.
void formatEvents(const TQTaskInfoRecord& info)
{
    switch (info.formatCode) {
    case kTQTaskInfoFormatMP3:
        mp3Events(info.mp3Options, "fmt_mp3");
        break;
    case kFormatMP3Normalized:
        mp3Events(info.mp3Options, "fmt_mp3norm");
        break;
    case kTQTaskInfoFormatWAV:
        pcmEvents(info, "fmt_wav");
        break;
    case kFormatAIFF:
        pcmEvents(info, "fmt_aiff");
        break;
    case kTQTaskInfoFormatM4A: {
        const TQM4ASettingsRecord& m4a = info.m4aOptions;
        pref("fmt_m4a");
        if (m4a.sampleRate != 0)
            pref("fmt_m4a_sample_rate");
        if (m4a.channels != 0)
            pref("fmt_m4a_chm_spec");
        if (m4a.bitRate != 0)
            pref("fmt_m4a_bitrate_spec");
        if (m4a.codec != 0)
            prefFormatted("fmt_m4a_codec_%i", m4a.codec);
        break;
    }
    case kFormatFLAC:
        flacEvents(info);
        break;
    default:
        break;
    }
}

// The normalization level in percent of full scale: the peak target for peak normalization; for
// loudness normalization, which keeps a target in LUFS instead, full scale when a target is set.
double normalizationLevel(const TQTaskInfoRecord& info)
{
    // Method 0 is peak normalization. Every other method is reduced to 100 or 0, so only its on or
    // off state reaches normalizationEvents.
    if (info.normalizationMethod == 0)
        return info.peakTargetLevel;
    return info.r128TargetLevel != 0.0 ? 100.0 : 0.0;
}

void normalizationEvents(const TQTaskInfoRecord& info, double level)
{
    if (level <= kLevelOff) {
        pref("norm_off");
        return;
    }
    switch (info.normalizationMethod) {
    case 0:
        // 20·log10(level/100) is the peak target in dBFS. Only exactly 100 percent gives 0; for
        // example 89.1 gives about −1.0 and posts norm_peak_nonstd.
        if (20.0 * std::log10(level / 100.0) != 0.0)
            pref("norm_peak_nonstd");
        break;
    case 1:
        pref("norm_rms");
        break;
    case 2:
        pref("norm_auto");
        break;
    case 3:
        pref("norm_ebu");
        break;
    default:
        break;
    }
}

void settingsEvents(const TQTaskInfoRecord& info)
{
    formatEvents(info);
    const double level = normalizationLevel(info);
    normalizationEvents(info, level);
    // The overwrite policy only matters when writing beside the sources; the copy options only
    // when writing to a separate folder.
    if (info.asSourceFolder) {
        if (info.overwritePolicy == 0)
            pref("overopt_overwrite");
        else if (info.overwritePolicy == 1)
            pref("overopt_dontconv");
        pref("as_source");
    } else {
        if (info.copyNotConvertedFiles)
            pref("copy_non_conv");
        if (info.copyImagesAndTexts)
            pref("copy_img_txt");
    }
    if (!info.supportCUESheets)
        pref("supp_cue_off");
    if (!info.replicateDirectoryStructure)
        pref("dir_repl_off");
    // Reuses the level from normalizationLevel, so automatic volume control is reported only while
    // normalization is on.
    if (level > kLevelOff && info.automaticVolumeControl)
        pref("auto_vol_ctl");
    if (info.limitDurationMs != 0)
        pref("limit_duration");
    if (info.fadeInMs != 0)
        pref("fade_in");
    if (info.fadeOutMs != 0)
        pref("fade_out");
    if (info.trimSilence)
        pref("trim_silence");
    // Stripping tags also implies no transfer and no path tags, so both of those are posted
    // whatever their own fields say.
    if (info.stripTags) {
        pref("tags_strip_on");
        pref("tags_transfer_off");
        pref("tags_load_paths_off");
    } else {
        if (!info.transferTags)
            pref("tags_transfer_off");
        if (!info.loadTagsFromPaths)
            pref("tags_load_paths_off");
        if (info.loadTagsFromNetwork)
            pref("tags_load_network");
    }
    if (info.moveToTrashSourceFiles)
        pref("move_to_trash");
    // hardware_concurrency may return 0 when it cannot tell, so at least 1 is reported.
    prefFormatted("procn_%i", static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

void listEvents(TQKitConversionList* list, const TQTaskInfoRecord& info)
{
    const size_t count = TQKitConversionListItemCount(list);
    if (count == 0)
        return;
    // Buckets name an upper bound: 1 item gives size_1, 5 gives size_10, 10 gives size_100. 10000
    // or more posts no size event.
    const char* size = count == 1 ? "size_1"
                       : count < 10 ? "size_10"
                       : count < 100 ? "size_100"
                       : count < 1000 ? "size_1000"
                       : count < 10000 ? "size_10000"
                                       : nullptr;
    if (size)
        TQAnalyticsPostEventWithSuffix(kListBase, size);

    // Flags of the list's first entry (index 0). Each bit in kKinds posts its own kind, so one
    // list can post several.
    const uint32_t flags = TQKitConversionListFlags(list, 0);
    static constexpr std::pair<uint32_t, const char*> kKinds[] = {
        {0x2, "cue"}, {0x4, "playlist"}, {0x8, "shortcut"}, {0x10, "html"}, {0x100, "folder"}, {0x200, "remote"}};
    for (const auto& [bit, suffix] : kKinds)
        if (flags & bit)
            TQAnalyticsPostEventWithSuffix(kListBase, suffix);

    // Bit 0x1 without the folder bit 0x100 is reported as a single source file. Only otherwise,
    // and with two or more items, are the accept options posted.
    if ((flags & 0x1) && !(flags & 0x100)) {
        TQAnalyticsPostEventWithSuffix(kListBase, "src_file_single");
    } else if (count >= 2) {
        if (info.acceptPlaylists)
            pref("accept_playlist");
        if (info.acceptNonMediaFiles)
            pref("accept_non_media");
    }
}

// Extension counts filled by countSourceType through the enumeration's context pointer; fromDisc
// is set once any counted item carries kItemFromDisc.
struct SourceTypeCounts {
    std::map<std::string, int> converted;
    std::map<std::string, int> failed;
    std::map<std::string, int> copyProtected;
    bool fromDisc = false;
};

// Returns true in every case, including the items it ignores.
bool countSourceType(const char* path, uint32_t flags, int resultCode, void* context)
{
    auto& counts = *static_cast<SourceTypeCounts*>(context);
    // Items without a path, or flagged skipped, add nothing, not even to fromDisc.
    if (!path || !*path || (flags & kItemSkipped))
        return true;
    // Checked before the extension, so a disc item with no extension still sets fromDisc.
    if (flags & kItemFromDisc)
        counts.fromDisc = true;
    const std::string extension = TQKitPathExtension(path);
    if (extension.empty())
        return true;
    // Results 0 and 1 count as converted and kResultCopyProtected counts separately. Any other
    // result counts as failed only when TQKitSourcePathTest accepts the path; otherwise it is not
    // counted.
    if (resultCode == 0 || resultCode == 1)
        ++counts.converted[extension];
    else if (resultCode == kResultCopyProtected)
        ++counts.copyProtected[extension];
    else if (TQKitSourcePathTest(path))
        ++counts.failed[extension];
    return true;
}

void postMostFrequent(const char* base, const std::map<std::string, int>& counts)
{
    std::vector<std::pair<std::string, int>> sorted(counts.begin(), counts.end());
    // Descending by count; the stable sort keeps the map's alphabetical order among ties. For
    // example {aiff:3, flac:3, wav:5} gives wav, aiff, flac.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sorted.size() > kMostFrequentTypes)
        sorted.resize(kMostFrequentTypes);
    // One event per extension; the count itself is not sent.
    for (const auto& [extension, count] : sorted)
        TQAnalyticsPostEventWithSuffix(base, extension.c_str());
}

} // namespace

void TQStatsSendConversionPreferenceEvents(TQKitConversionList* list)
{
    if (!list)
        return;
    TQTaskInfoRecord info;
    // Set before the engine fills the record, so fields it leaves alone keep these. Peak 100 with
    // method 0 reads as normalization on at 0 dBFS, which posts no norm_peak_nonstd.
    info.peakTargetLevel = 100.0;
    info.r128TargetLevel = -18.0;
    TQKitConversionListGetTaskInfo(list, &info);
    settingsEvents(info);
    listEvents(list, info);
    // Releases the record once both event groups have read it.
    TQTaskInfoDestroy(&info);
}

void TQStatsSendSourceTypeEvents(TQKitConversionList* list)
{
    if (!list)
        return;
    SourceTypeCounts counts;
    // countSourceType fills `counts` through the context pointer during this call, so the maps are
    // complete before posting.
    TQKitConversionListEnumerateItems(list, &countSourceType, &counts, 0);
    postMostFrequent(kSourceTypeBases[0], counts.converted);
    postMostFrequent(kSourceTypeBases[1], counts.failed);
    postMostFrequent(kSourceTypeBases[2], counts.copyProtected);
    // Disc sources are reported under the converted base as the suffix "disk".
    if (counts.fromDisc)
        TQAnalyticsPostEventWithSuffix(kSourceTypeBases[0], "disk");
}
