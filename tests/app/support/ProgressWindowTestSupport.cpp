/*
 * Builds the helpers declared beside it: a WAV writer that lays out the RIFF header field by field
 * through the little-endian put(), the delegate's pasteboard parsing, a guard over a folder's
 * write permissions and a catcher of desktop URL requests. UnwritableFolder and OpenedUrls both
 * change shared state in their constructors, the file system or the process's URL handlers, and
 * undo it in their destructors, so the change lasts as long as the object does.
 */
#include "tests/app/support/ProgressWindowTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace sonvale::test {

namespace {

// Writes the low `bytes` bytes of `value`, least significant first as WAV requires: 0x1234 with 2
// bytes puts 0x34, then 0x12.
void put(std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

TQKitSources RecordingDelegate::dropPanelParsePasteboardMaxCount(TQNSViewDropPanel*, const QMimeData* pasteboard,
                                                                 int maxCount)
{
    // A null pasteboard falls back to the clipboard's contents, and a missing mime data object
    // yields no files.
    const QMimeData* data = pasteboard ? pasteboard : QApplication::clipboard()->mimeData();
    TQKitSources files;
    for (const QUrl& url : data ? data->urls() : QList<QUrl>{}) {
        // URLs that are not local files are skipped and do not count. maxCount 0 means no limit;
        // with maxCount 2 and three local files, only the first two are taken.
        if (url.isLocalFile() && (maxCount == 0 || files.size() < maxCount))
            files.append(TQKitSource::fromUrl(url));
    }
    return files;
}

void writeWav(const std::filesystem::path& file, double seconds)
{
    constexpr uint32_t rate = 44100;
    constexpr uint16_t channels = 2;
    // For the default 0.5 s this gives 22050 frames, 88200 data bytes and a RIFF size of 36 +
    // 88200 = 88236.
    const auto frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t dataBytes = frames * channels * 2;
    std::ofstream out(file, std::ios::binary);
    out.write("RIFF", 4);
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, channels, 2);
    put(out, rate, 4);
    // Byte rate 44100 * 2 * 2 = 176400, then a block alignment of 4 bytes per frame.
    put(out, rate * channels * 2, 4);
    put(out, channels * 2, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        // Each frame writes the same sample to both channels, at an amplitude of 8000 on the
        // signed 16-bit scale.
        const auto sample = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c)
            put(out, static_cast<uint16_t>(sample), 2);
    }
}

UnwritableFolder::UnwritableFolder(std::filesystem::path folder) : folder_(std::move(folder))
{
    // Removes the write bit for owner, group and others; the destructor gives back only the
    // owner's.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                              std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

UnwritableFolder::~UnwritableFolder()
{
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

namespace {
const QStringList kOpenedSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")};
} // namespace

OpenedUrls::OpenedUrls()
{
    // Sends QDesktopServices::openUrl for these schemes to the slot `open` instead of the desktop;
    // the destructor unsets each scheme, whatever handler holds it by then.
    for (const QString& scheme : kOpenedSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

OpenedUrls::~OpenedUrls()
{
    for (const QString& scheme : kOpenedSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace sonvale::test
