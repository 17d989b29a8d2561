#include <gtest/gtest.h>

#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit/TQKitPaths.h"
#include "tests/support/TempHome.h"

#include <QUrl>

#include <fstream>

namespace {

// A path's bytes come back whole from each form the desktop sees it in: the source text, the file
// URL and that URL's text.
TEST(TQKitFilePathTest, BytesSurviveTheTextAndTheUrl)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", QByteArray("/music/tr\xc3\xa8s/caf\xc3\xa9.flac")},
        {"Latin-1", QByteArray("/music/tr\xe8s/caf\xe9.flac")},
        {"a percent sign and a hash", QByteArray("/music/100% #1.wav")},
    };
    for (const auto& c : cases) {
        const TQKitFilePath path = TQKitFilePath::fromBytes(c.bytes);
        EXPECT_EQ(TQKitFilePath::fromText(path.text()).bytes(), c.bytes) << c.name;
        EXPECT_EQ(TQKitPathBytes(TQKitUrlText(path.url())), c.bytes) << c.name;
        EXPECT_TRUE(path.url().isLocalFile()) << c.name;
        EXPECT_EQ(path.toStdString(), c.bytes.toStdString()) << c.name;
    }
    // A UTF-8 path is carried as itself; one that is not, as its file URL.
    EXPECT_EQ(TQKitFilePath::fromBytes(cases[0].bytes).text(), QString::fromUtf8(cases[0].bytes));
    EXPECT_TRUE(TQKitFilePath::fromBytes(cases[1].bytes).text().startsWith(QStringLiteral("file:")));
}

TEST(TQKitFilePathTest, KindIsThatOfTheFileTheBytesName)
{
    sonvale::test::TempDir home;
    const QByteArray folder = QByteArray::fromStdString(home.path().string());
    const QByteArray file = folder + "/caf\xe9.wav";
    std::ofstream(file.toStdString()) << "x";
    EXPECT_EQ(TQKitFilePath::fromBytes(file).kind(), kTQKitPathFile);
    EXPECT_EQ(TQKitFilePath::fromBytes(folder).kind(), kTQKitPathFolder);
    EXPECT_EQ(TQKitFilePath::fromBytes(folder + "/missing\xe9").kind(), kTQKitPathMissing);
    EXPECT_EQ(TQKitFilePath::fromText(TQKitFilePath::fromBytes(file).text()).kind(), kTQKitPathFile);
}

} // namespace
