/*
 * Checks how the intro tool tip lays out a description map: a title label with bold markup
 * followed by the message, or the message alone when the map has no title key. shownTexts shows a
 * tip on an anchor, finds its frame and labels by object name, then closes it and pumps events
 * before the next call looks for a tip.
 */
#include "platform/tqkit-ui/TQKitIntroToolTip.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The tip shown for `description`, closed again once looked at.
QStringList shownTexts(QWidget& anchor, const QString& identifier, const QVariantMap& description)
{
    EXPECT_TRUE(TQKitShowIntroToolTip(&anchor, identifier, description, {}));
    auto* tip = anchor.findChild<QFrame*>(u"introToolTip"_s);
    QStringList texts;
    // If no tip frame was created, an empty list comes back, so the comparison fails instead of
    // dereferencing a null frame.
    if (!tip)
        return texts;
    // Object names tell the title label from the message; the title is compared with its markup,
    // e.g. "<b>Settings</b>".
    for (const QLabel* label : tip->findChildren<QLabel*>())
        texts.append(label->objectName() == u"introToolTipTitle"_s ? u"title: "_s + label->text() : label->text());
    tip->close();
    sonvale::test::pumpEvents();
    return texts;
}

TEST(TQKitIntroToolTipTest, ATipWithoutTitleShowsItsMessageAlone)
{
    sonvale::test::TempHome home;
    QPushButton anchor(u"Settings"_s);
    anchor.show();
    EXPECT_EQ(shownTexts(anchor, u"WithTitle"_s, {{u"title"_s, u"Settings"_s}, {u"message"_s, u"Open Settings."_s}}),
              (QStringList{u"title: <b>Settings</b>"_s, u"Open Settings."_s}));
    EXPECT_EQ(shownTexts(anchor, u"NoTitle"_s, {{u"message"_s, u"Drop files here."_s}}),
              QStringList{u"Drop files here."_s});
}

} // namespace
