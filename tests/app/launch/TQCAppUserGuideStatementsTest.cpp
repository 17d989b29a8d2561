// The user's guide against the application it describes: every menu command it names ("**File >
// Close All** (Ctrl+Alt+W)") is an item of that menu with that shortcut, its table of keys is the
// shortcuts of the menus, and the options it says a tab or page of Settings holds are there.

#include "app/help/TQCAppUserGuide.h"
#include "app/preferences/TQCAppPreferencesPanelEffects.h"
#include "app/preferences/TQCAppPreferencesPanelGeneralV2.h"
#include "app/preferences/TQCAppPreferencesPanelTags.h"
#include "platform/system/XdgPaths.h"
#include "tests/app/support/MainWindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;
using namespace sonvale::test;

namespace {

// A text as shown, its Alt letter aside.
QString shown(QString text) { return text.replace(u"&&"_s, u"\u0001"_s).remove(u'&').replace(u'\u0001', u'&'); }

// Markdown wraps lines: a statement's words are compared with single spaces.
QString oneLine(const QString& text) { return QString(text).replace(QRegularExpression(u"\\s+"_s), u" "_s); }

QStringList boldPhrases(const QString& text)
{
    QStringList phrases;
    static const QRegularExpression bold(u"\\*\\*([^*]+)\\*\\*"_s);
    for (const auto& match : bold.globalMatch(text))
        phrases.append(oneLine(match.captured(1)));
    return phrases;
}

// A menu command the guide names, with the key it gives for it, if any.
struct MenuStatement {
    QString menu;
    QString item;
    QString key;
};

std::vector<MenuStatement> menuStatements(const QString& guide)
{
    std::vector<MenuStatement> statements;
    static const QRegularExpression command(u"\\*\\*([A-Z][A-Za-z]*) > ([^*]+)\\*\\*(?: \\(([^)]+)\\))?"_s);
    for (const auto& match : command.globalMatch(guide))
        statements.push_back({match.captured(1), oneLine(match.captured(2)), match.captured(3)});
    return statements;
}

// The rows of the table of keys: the key and the menu command it stands for.
std::vector<MenuStatement> keyRows(const QString& guide)
{
    std::vector<MenuStatement> rows;
    static const QRegularExpression row(u"^\\| ([^|]+?) \\| [^|]*\\*\\*([A-Z][A-Za-z]*) > ([^*]+)\\*\\*[^|]* \\|$"_s,
                                        QRegularExpression::MultilineOption);
    for (const auto& match : row.globalMatch(guide))
        rows.push_back({match.captured(2), match.captured(3), match.captured(1)});
    return rows;
}

// What the guide says a tab or page holds: the options of "The **X** tab holds **A**, **B** ...",
// and the options that open each item of the list after "The **X** page ...".
std::map<QString, QStringList> heldOptions(const QString& guide)
{
    std::map<QString, QStringList> held;
    const QStringList paragraphs = guide.split(u"\n\n"_s);
    static const QRegularExpression container(u"^The \\*\\*([^*]+)\\*\\* (tab|page)"_s);
    static const QRegularExpression leadingOptions(u"^- ((?:\\*\\*[^*]+\\*\\*(?:, | and )?)+)"_s,
                                                   QRegularExpression::MultilineOption);
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const QRegularExpressionMatch opening = container.match(paragraphs[i]);
        if (!opening.hasMatch())
            continue;
        QStringList& options = held[opening.captured(1)];
        const QString text = oneLine(paragraphs[i]);
        if (const qsizetype holds = text.indexOf(u" holds "_s); holds >= 0) {
            // Up to the end of its sentence; a full stop in parentheses does not end it.
            qsizetype end = holds;
            for (int depth = 0; end < text.size() && !(depth == 0 && text[end] == u'.' &&
                                                       (end + 1 == text.size() || text[end + 1] == u' '));
                 ++end)
                depth += text[end] == u'(' ? 1 : text[end] == u')' ? -1 : 0;
            options += boldPhrases(text.mid(holds, end - holds));
        }
        if (i + 1 < paragraphs.size() && paragraphs[i + 1].startsWith(u"- "_s)) {
            for (const auto& item : leadingOptions.globalMatch(paragraphs[i + 1]))
                options += boldPhrases(item.captured(1));
        }
    }
    return held;
}

QStringList controlTexts(const QWidget* container)
{
    QStringList texts;
    for (const QAbstractButton* button : container->findChildren<QAbstractButton*>())
        texts.append(shown(button->text()));
    for (const QLabel* label : container->findChildren<QLabel*>())
        texts.append(shown(label->text()));
    for (const QGroupBox* box : container->findChildren<QGroupBox*>())
        texts.append(shown(box->title()));
    return texts;
}

class TQCAppUserGuideStatementsTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // With a music library the commands that name it are shown, as the guide describes them.
        const std::filesystem::path library = sonvale::xdgDataHome() / "rhythmbox" / "rhythmdb.xml";
        std::filesystem::create_directories(library.parent_path());
        std::ofstream(library) << "<?xml version=\"1.0\"?>\n<rhythmdb version=\"2.0\"></rhythmdb>\n";
        load();
    }

    QAction* menuItem(const QString& menuTitle, const QString& itemTitle) const
    {
        for (QAction* menu : window_->mainMenu()->actions()) {
            if (!menu->menu() || shown(menu->text()) != menuTitle)
                continue;
            for (QAction* item : menu->menu()->actions()) {
                if (!item->isSeparator() && shown(item->text()) == itemTitle)
                    return item;
            }
        }
        return nullptr;
    }

    const QString guide_ = TQCAppUserGuideText();
};

TEST_F(TQCAppUserGuideStatementsTest, EveryMenuCommandTheGuideNamesIsInThatMenuWithItsKey)
{
    const std::vector<MenuStatement> statements = menuStatements(guide_);
    ASSERT_GE(statements.size(), 10u);
    for (const MenuStatement& statement : statements) {
        const std::string said = (statement.menu + u" > "_s + statement.item + u" "_s + statement.key).toStdString();
        QAction* item = menuItem(statement.menu, statement.item);
        EXPECT_NE(item, nullptr) << said;
        if (item && !statement.key.isEmpty()) {
            EXPECT_EQ(item->shortcut(), QKeySequence::fromString(statement.key, QKeySequence::PortableText)) << said;
        }
    }
}

// The table of keys gives each shortcut of the menus, and the command it belongs to.
TEST_F(TQCAppUserGuideStatementsTest, TheTableOfKeysIsTheMenusShortcuts)
{
    QStringList tabled;
    for (const MenuStatement& row : keyRows(guide_)) {
        const std::string said = (row.key + u": "_s + row.menu + u" > "_s + row.item).toStdString();
        QAction* item = menuItem(row.menu, row.item);
        ASSERT_NE(item, nullptr) << said;
        EXPECT_EQ(item->shortcut(), QKeySequence::fromString(row.key, QKeySequence::PortableText)) << said;
        tabled.append(QKeySequence::fromString(row.key, QKeySequence::PortableText).toString(QKeySequence::PortableText));
    }
    QStringList shortcuts;
    for (QAction* item : window_->menuItems()) {
        if (!item->shortcut().isEmpty() && !shortcuts.contains(item->shortcut().toString(QKeySequence::PortableText)))
            shortcuts.append(item->shortcut().toString(QKeySequence::PortableText));
    }
    tabled.sort();
    shortcuts.sort();
    EXPECT_EQ(tabled, shortcuts);
}

TEST_F(TQCAppUserGuideStatementsTest, TheOptionsTheGuideSaysATabOrPageHoldsAreThere)
{
    TQCAppPreferencesPanelGeneralV2 general;
    TQCAppPreferencesPanelEffects effects;
    TQCAppPreferencesPanelTags tags;
    std::map<QString, const QWidget*> containers{
        {effects.toolbarItemLabel(), effects.view()}, {tags.toolbarItemLabel(), tags.view()}};
    const auto* tabs = general.view()->findChild<QTabWidget*>(u"tabView"_s);
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
        containers[shown(tabs->tabText(i))] = tabs->widget(i);

    const std::map<QString, QStringList> held = heldOptions(guide_);
    for (const QString& name : {u"Source Files"_s, u"Destination Files"_s, u"Completion"_s, u"Effects"_s, u"Tags"_s})
        EXPECT_TRUE(held.contains(name) && !held.at(name).isEmpty()) << "the guide lists what " << name.toStdString()
                                                                     << " holds";
    for (const auto& [name, options] : held) {
        ASSERT_TRUE(containers.contains(name)) << name.toStdString();
        const QStringList texts = controlTexts(containers.at(name));
        for (const QString& option : options)
            EXPECT_TRUE(texts.contains(option)) << name.toStdString() << ": " << option.toStdString();
    }
}

} // namespace
