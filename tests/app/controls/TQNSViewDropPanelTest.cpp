/*
 * Tests for three widgets and the parsing they rely on. A drop panel asks its delegate to parse
 * the dragged data, with a cap on how many sources to find. It is highlighted while a drag it
 * accepts hovers, and it hands the parsed sources to the delegate on a drop. TQKitPasteboardFiles
 * and TQKitParseURLList turn URL lists and text into sources, keeping file names as bytes. A link
 * label turns a burst of presses into one click and follows its enabled state.
 */
#include "app/controls/TQNSTextFieldLink.h"
#include "app/controls/TQNSViewDropPanel.h"
#include "app/controls/TQNSViewDropPanelDelegate.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitPasteboard.h"
#include "tests/app/support/Sources.h"
#include "tests/support/QtTestSupport.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace sonvale::test;

namespace {

// Parses as it is told and records what is dropped.
class RecordingDelegate final : public TQNSViewDropPanelDelegate {
public:
    // Returns the sources made from `items`, whatever the data holds, and records each cap it is
    // asked with, so a test can see what the panel asked for on entering and on dropping.
    TQKitSources dropPanelParsePasteboardMaxCount(TQNSViewDropPanel*, const QMimeData*, int maxCount) override
    {
        maxCounts.append(maxCount);
        return sourcesOf(items);
    }
    void dropPanelDragFinishedWithFilesPasteboard(TQNSViewDropPanel*, const TQKitSources& files, const QMimeData*) override
    {
        // One entry per drop, so the count of entries is the count of drops that reached the
        // delegate.
        dropped.append(TQKitSourceTexts(files));
    }
    void dropPanelOnEvent(TQNSViewDropPanel*, QMouseEvent*) override { ++clicks; }

    // What the delegate claims to find; while empty, the panel sees nothing to take.
    QStringList items;
    QList<int> maxCounts;
    QList<QStringList> dropped;
    int clicks = 0;
};

// In order: refused without a delegate; refused with nothing found, colour unchanged; accepted and
// highlighted once something is found; back to resting on exit; delivered on drop; refused
// entirely once dragging is disabled.
TEST(TQNSViewDropPanelTest, AcceptsOnlyWhatTheDelegateFindsAndHighlightsMeanwhile)
{
    TQNSViewDropPanel panel;
    RecordingDelegate delegate;
    QMimeData data;
    // The data is empty throughout: only the delegate decides what a drag holds.
    EXPECT_FALSE(panel.draggingEntered(&data)); // no delegate: no drops
    panel.setDelegate(&delegate);
    EXPECT_TRUE(panel.draggingEnabled());
    const QColor resting = panel.backgroundColor();

    EXPECT_FALSE(panel.draggingEntered(&data)); // the delegate finds nothing
    EXPECT_EQ(panel.currentPanelColor(), resting);

    delegate.items = {u"/music/a.flac"_s, u"/music/b.flac"_s};
    EXPECT_TRUE(panel.draggingEntered(&data));
    EXPECT_EQ(delegate.maxCounts.last(), 1); // entering only asks whether there is anything
    EXPECT_EQ(panel.currentPanelColor(), panel.backgroundHighlightColor());
    panel.draggingExited();
    EXPECT_EQ(panel.currentPanelColor(), resting);

    EXPECT_TRUE(panel.performDragOperation(&data));
    // A cap of 0 asks for every source, as TQKitPasteboardFiles takes it below, so both items
    // reach the drop.
    EXPECT_EQ(delegate.maxCounts.last(), 0);
    EXPECT_EQ(delegate.dropped, QList<QStringList>{delegate.items});

    panel.setDraggingEnabled(false);
    EXPECT_FALSE(panel.draggingEntered(&data));
    EXPECT_FALSE(panel.performDragOperation(&data));
    // Still the one drop from before: a disabled panel neither asks nor delivers.
    EXPECT_EQ(delegate.dropped.size(), 1);
}

// An invalid highlight colour leaves the panel its resting colour during a drag, and an invalid
// background colour is not taken, so the resting colour stays valid.
TEST(TQNSViewDropPanelTest, WithoutAHighlightColourADragIsStillTaken)
{
    TQNSViewDropPanel panel;
    RecordingDelegate delegate;
    delegate.items = {u"/a.wav"_s};
    panel.setDelegate(&delegate);
    panel.setBackgroundHighlightColor(QColor());
    panel.setBackgroundColor(QColor()); // ignored
    const QColor resting = panel.currentPanelColor();
    QMimeData data;
    EXPECT_TRUE(panel.draggingEntered(&data));
    EXPECT_EQ(panel.currentPanelColor(), resting);
    EXPECT_TRUE(resting.isValid());
}

TEST(TQKitPasteboardTest, FindsWebAddressesAndLocalPathsInText)
{
    const struct {
        QString text;
        QStringList found;
    } cases[] = {
        {u"https://example.com/a.mp3"_s, {u"https://example.com/a.mp3"_s}},
        {u"see http://a.example/x and ftp://b.example/y"_s, {u"http://a.example/x"_s, u"ftp://b.example/y"_s}},
        {u"  /home/me/My Music/album  \n"_s, {u"/home/me/My Music/album"_s}},
        {u"file:///home/me/a%20b.wav"_s, {u"/home/me/a b.wav"_s}},
        {u"just words, no source"_s, {}},
        {u"javascript:alert(1)"_s, {}},
    };
    // Each failure prints the text of its case.
    for (const auto& c : cases)
        EXPECT_EQ(TQKitSourceTexts(TQKitParseURLList(c.text)), c.found) << c.text.toStdString();
}

// With URLs present the text is not read; the mailto URL is no source and is dropped.
TEST(TQKitPasteboardTest, TakesUrlsBeforeTextAndCapsTheCount)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(u"/music/a.wav"_s), QUrl(u"https://example.com/b"_s),
                  QUrl(u"mailto:someone@example.com"_s), QUrl::fromLocalFile(u"/music/c.wav"_s)});
    data.setText(u"/ignored/path"_s);
    EXPECT_EQ(TQKitSourceTexts(TQKitPasteboardFiles(&data, 0)),
              (QStringList{u"/music/a.wav"_s, u"https://example.com/b"_s, u"/music/c.wav"_s}));
    // A cap of 1 keeps only the first source, in the order the URLs were given.
    EXPECT_EQ(TQKitSourceTexts(TQKitPasteboardFiles(&data, 1)), QStringList{u"/music/a.wav"_s});
}

// A file manager percent-encodes the bytes of a name; one that is not UTF-8 stays a file URL that
// names those bytes, in a drag's URI list as in text.
TEST(TQKitPasteboardTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    const struct {
        QByteArray uriList;
        QString text;
        QList<QByteArray> bytes;
    } cases[] = {
        {"file:///m/Caf%E9%20Noir.mp3\r\nfile:///m/Chanson%E9\r\n", {}, {"/m/Caf\xe9 Noir.mp3", "/m/Chanson\xe9"}},
        {"# a comment\r\nfile:///m/caf%C3%A9.mp3\r\n", {}, {"/m/caf\xc3\xa9.mp3"}},
        {{}, u"file:///m/Caf%E9%20Noir.mp3\nfile:///m/Chanson%E9"_s, {"/m/Caf\xe9 Noir.mp3", "/m/Chanson\xe9"}},
    };
    for (const auto& c : cases) {
        QMimeData data;
        // Each case fills only one format: an empty URI list selects the text.
        if (!c.uriList.isEmpty())
            data.setData(u"text/uri-list"_s, c.uriList);
        else
            data.setText(c.text);
        QList<QByteArray> found;
        for (const TQKitSource& item : TQKitPasteboardFiles(&data, 0))
            found.append(item.path().bytes());
        EXPECT_EQ(found, c.bytes) << c.uriList.toStdString() << c.text.toStdString();
    }
}

// Three presses in a row fire clicked once. The link shows a pointing hand; disabling it drops the
// underline and the hyperlink, and enabling it brings back the underline in the link colour.
TEST(TQNSTextFieldLinkTest, ABurstOfClicksFiresTheActionOnce)
{
    TQNSTextFieldLink link(u"Organize destination files..."_s);
    link.setHyperLinkEnabled(true);
    int fired = 0;
    QObject::connect(&link, &TQNSTextFieldLink::clicked, &link, [&] { ++fired; });
    link.show();
    for (int i = 0; i < 3; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), link.mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&link, &press);
    }
    ASSERT_TRUE(pumpUntil([&] { return fired > 0; }));
    // A wait that never ends early: for 400 ms, a late second firing would show in `fired`.
    pumpUntil([] { return false; }, 400ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    link.setEnabled(false);
    EXPECT_FALSE(link.font().underline());
    EXPECT_FALSE(link.hyperLinkEnabled());
    link.setEnabled(true);
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), link.palette().color(QPalette::Link));
}

} // namespace
