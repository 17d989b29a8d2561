/*
 * Drives the new-version window controller against a local HTTP server. SetUp registers routes
 * that serve packages of known size, names given by the server or lost by a redirect, error pages,
 * and bodies that never end, are too large or crawl, then starts the server on a free loopback
 * port in its own thread. Each test writes an update feed, opens the window through openWindow,
 * and presses buttons or lets the countdown start a download. Results are read from the scripted
 * alert responder, the Downloads folder of a temporary home and OpenedUrls. TearDown sets
 * released_ before stopping the server so every streaming provider returns.
 */
#include "lifecycle/TQNewVersionWindowController.h"

#include "platform/system/XdgPaths.h"
#include "platform/tqkit-ui/TQKitWindowServices.h"
#include "platform/tqkit/TQKitRemoteParams.h"
#include "platform/tqkit/TQKitSettings.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/TempHome.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace Qt::StringLiterals;

namespace sonvale::test {
namespace {

namespace fs = std::filesystem;

// Catches what the window asks the desktop to open.
class OpenedUrls final : public QObject {
    Q_OBJECT

public:
    // Handling http, https and file keeps every open request, for a web page or for a saved
    // package, inside the process; the destructor removes all three handlers.
    OpenedUrls()
    {
        for (const QString& scheme : {u"http"_s, u"https"_s, u"file"_s})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedUrls() override
    {
        for (const QString& scheme : {u"http"_s, u"https"_s, u"file"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QStringList urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url.toString()); }
};

class TQNewVersionWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with an empty record of alerts.
        scriptedResponder().reset();
        server_.Get("/Sonvale.AppImage", [](const httplib::Request&, httplib::Response& response) {
            // 200000 bytes, which the install test checks as the saved size.
            response.set_content(std::string(200000, 'p'), "application/gzip");
        });
        server_.Get("/Sonvale.tar.gz", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(1000, 't'), "application/gzip");
        });
        server_.Get("/named", [](const httplib::Request&, httplib::Response& response) {
            // The suggested name carries parent-directory parts; the test expects only its last
            // part to be used, inside Downloads.
            response.set_header("Content-Disposition", "attachment; filename=\"../../sonvale-1100.deb\"");
            response.set_content("deb", "application/octet-stream");
        });
        server_.Get("/disposition", [](const httplib::Request& request, httplib::Response& response) {
            // Echoes the name query parameter into the header so a case can send any suggested
            // name.
            response.set_header("Content-Disposition", "attachment; filename=\"" + request.get_param_value("name") + "\"");
            response.set_content("deb", "application/octet-stream");
        });
        server_.Get("/latest/Sonvale.deb", [](const httplib::Request&, httplib::Response& response) {
            // Redirects to an address that ends in a slash, so the final address gives no file
            // name.
            response.set_redirect("/dl/?id=1100");
        });
        server_.Get("/dl/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("deb", "application/octet-stream");
        });
        server_.Get("/missing.AppImage", [](const httplib::Request&, httplib::Response& response) {
            // A not-found status with an HTML body; the test expects the code in the alert and
            // nothing saved.
            response.status = 404;
            response.set_content("<html>gone</html>", "text/html");
        });
        server_.Get("/portal.AppImage", [](const httplib::Request&, httplib::Response& response) {
            // A success status with an HTML body, like a sign-in page; the test expects it not to
            // be saved.
            response.set_content("<html>sign in</html>", "text/html");
        });
        // Packages that never end, announce more than any package holds, or crawl.
        server_.Get("/endless.AppImage", [this](const httplib::Request&, httplib::Response& response) {
            // Sends 64 KiB blocks until released_ is set or the client stops reading (write
            // returns false), then returns false to end the response.
            response.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                const std::string block(64 * 1024, 'e');
                while (!released_ && sink.write(block.data(), block.size())) {
                }
                return false;
            });
        });
        server_.Get("/huge.AppImage", [this](const httplib::Request&, httplib::Response& response) {
            // Announces 8 GiB (8 << 30 bytes) and feeds blocks only as they are asked for, so the
            // announced length alone exceeds the bound.
            response.set_content_provider(uint64_t(8) << 30, "application/octet-stream",
                                          [this](size_t, size_t, httplib::DataSink& sink) {
                                              const std::string block(64 * 1024, 'h');
                                              return !released_ && sink.write(block.data(), block.size());
                                          });
        });
        server_.Get("/crawl.AppImage", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                // One byte every 100 ms, so only the time bound can stop it.
                while (!released_ && sink.write("c", 1))
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return false;
            });
        });
        // A package that comes slowly, its length announced.
        server_.Get("/slow.AppImage", [this](const httplib::Request&, httplib::Response& response) {
            // 100000 bytes are announced and sent 1000 at a time after 20 ms each: 100 blocks take
            // about 2 s, long enough for the progress box to show a value and for Cancel to come
            // before the end.
            response.set_content_provider(100000, "application/octet-stream",
                                          [this](size_t, size_t, httplib::DataSink& sink) {
                                              const std::string block(1000, 's');
                                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                              return !released_ && sink.write(block.data(), block.size());
                                          });
        });
        // bind_to_any_port picks a free loopback port, which url() then uses.
        port_ = server_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits for the listener so the first request of a test cannot come before the server
        // accepts connections.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void TearDown() override
    {
        // Set first so the provider loops stop writing; the controller is destroyed before the
        // server stops, and the thread is joined last.
        released_ = true;
        controller_.reset();
        server_.stop();
        serving_.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Writes params.json into the data directory and reloads the shared parameters from it.
    void useParameters(const std::string& json)
    {
        std::ofstream(sonvale::sonvaleDataDir() / "params.json") << json;
        ASSERT_TRUE(TQKitRemoteParams::shared().load());
    }
    void openWindow(const std::string& moreParameters = "")
    {
        // moreParameters goes in before the closing brace, so it must begin with a comma, as every
        // caller's does. The raw string keeps \\n, so the feed's message holds a backslash and an
        // n, which the first test expects to show as a line break in the message label.
        useParameters(R"({"TQKitUpdateAvailable": 1, "TQKitUpdateBuildNumber": 1100,
                          "TQKitUpdateTitleText": "Sonvale 1.1 is available",
                          "TQKitUpdateMessageText": "You have 1.0.21.\\nWould you like to update?",
                          "TQKitUpdatePageURL": "https://sonvale.example/download")" +
                      moreParameters + "}");
        // bounds_ is handed over at creation, so a test must change it before calling openWindow;
        // each call replaces any earlier controller.
        controller_ = TQNewVersionWindowController::controllerWithHTMLTextUrlParentWindow(
            u"<h1>Sonvale 1.1</h1><p><a href=\"#more\">More</a> <a href=\"https://sonvale.example/notes\">Notes</a></p>"
            "<a name=\"more\">Details</a>"_s,
            QUrl(u"https://updates.example/notes.html"_s), nullptr, bounds_);
        // The show is asynchronous: it must be in progress right after creation and finished
        // before the helper returns.
        ASSERT_TRUE(controller_->showInProgress());
        ASSERT_TRUE(pumpUntil([this] { return !controller_->showInProgress(); }));
    }
    // Downloads folder under the temporary home, where packages are expected to be saved.
    fs::path downloads() const { return home_.path() / "Downloads"; }

    TempHome home_;
    httplib::Server server_;
    int port_ = 0;
    std::thread serving_;
    std::unique_ptr<TQNewVersionWindowController> controller_;
    TQUpdateDownloadBounds bounds_;
    // Atomic because the server threads read it while the test thread sets it in TearDown.
    std::atomic<bool> released_{false};
};

TEST_F(TQNewVersionWindowTest, TheWindowShowsTheConfiguredTextsOnceItsPageIsLaidOut)
{
    // A skip text of "-" is expected to hide the skip button.
    openWindow(R"(, "TQKitUpdateWindowTitle": "Update", "TQKitUpdateWindowSkipText": "-",
                  "TQKitUpdateWindowInstallText": "Update Now")");
    QWidget* window = controller_->window();
    EXPECT_TRUE(window->isVisible());
    // In the middle of the screen, but for the frame, which comes once the window shows.
    const QPoint offCentre = window->frameGeometry().center() - window->screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 8);
    EXPECT_EQ(window->windowTitle(), u"Update"_s);
    EXPECT_EQ(controller_->textTitle()->text(), u"Sonvale 1.1 is available"_s);
    EXPECT_EQ(controller_->textMessage()->text(), u"You have 1.0.21.\nWould you like to update?"_s);
    EXPECT_FALSE(controller_->skipButtonView()->isVisible());
    EXPECT_EQ(controller_->installButtonView()->text(), u"Update Now"_s);
    EXPECT_TRUE(controller_->installButtonView()->isDefault());
    // The notes sit below the texts and above the buttons.
    const QRect notes = controller_->webView()->geometry();
    EXPECT_GE(notes.top(), controller_->textMessage()->geometry().bottom());
    EXPECT_LE(notes.bottom(), controller_->installButtonView()->geometry().top());
}

TEST_F(TQNewVersionWindowTest, TheInstallCountdownShowsWholeInItsButton)
{
    openWindow(R"(, "TQKitUpdateWindowCountdown": 120)");
    const QPushButton* install = controller_->installButtonView();
    // A countdown of 120 shows in the install title; a width of at least the size hint means the
    // number is not cut, and the button stays right of remind and inside the window.
    EXPECT_EQ(install->text(), u"Install Update (120)"_s);
    EXPECT_GE(install->width(), install->sizeHint().width());
    EXPECT_LE(controller_->remindButtonView()->geometry().right(), install->geometry().left());
    EXPECT_LE(install->geometry().right(), controller_->window()->width());
}

TEST_F(TQNewVersionWindowTest, AnchorsStayInThePageAndOtherLinksOpenInTheBrowser)
{
    openWindow();
    const OpenedUrls opened;
    // Emitting anchorClicked directly stands in for a click; a link to a fragment must stay in the
    // page and open nothing.
    Q_EMIT controller_->webView()->anchorClicked(QUrl(u"#more"_s));
    EXPECT_TRUE(opened.urls.isEmpty());
    Q_EMIT controller_->webView()->anchorClicked(QUrl(u"https://sonvale.example/notes"_s));
    EXPECT_EQ(opened.urls, QStringList{u"https://sonvale.example/notes"_s});
}

TEST_F(TQNewVersionWindowTest, SkipCountsTheBuildAndClosesTheWindow)
{
    openWindow();
    // Skipping counts once, and right after it is not yet time to show the window again.
    controller_->skipButton();
    EXPECT_FALSE(controller_->window()->isVisible());
    EXPECT_EQ(TQNewVersionWindowController::skipButtonCount(), 1);
    EXPECT_FALSE(TQNewVersionWindowController::skipButtonIsTimeToShowAgain());
}

// The package is installed the way the system installs packages: the window saves it, says where,
// and the application goes on running; without a package address the download page opens.
TEST_F(TQNewVersionWindowTest, InstallSavesThePackageAndSaysWhereOrOpensTheDownloadPage)
{
    openWindow(R"(, "TQKitUpdateDownloadURL": ")" + url("/Sonvale.AppImage") + R"(")");
    const OpenedUrls opened;
    controller_->installButton();
    // Waits for the first alert, the one saying where the package was saved.
    ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); }));

    // The feed's build 1100 goes before the extension of the address's file name.
    const fs::path placed = downloads() / "Sonvale-1100.AppImage";
    EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Update Sonvale"_s});
    EXPECT_EQ(scriptedResponder().requests()[0].message,
              u"The new version of Sonvale has been saved as \"%1\".\n\nInstall it the way you installed Sonvale, "
              "then start Sonvale again."_s.arg(QString::fromStdString(placed.string())));
    EXPECT_EQ(fs::file_size(placed), 200000u);
    EXPECT_TRUE(opened.urls.isEmpty()) << "the package is not opened";
    EXPECT_FALSE(controller_->downloadTaskIsActive());

    // A second download does not replace the first package.
    controller_->installButtonStart(kTQKitUpdateAnswerContinue);
    ASSERT_TRUE(pumpUntil([] { return scriptedResponder().requests().size() == 2; }));
    EXPECT_TRUE(fs::exists(downloads() / "Sonvale-1100 (2).AppImage"));

    // Reopened without a download URL, install has no package to fetch and opens the feed's
    // download page instead.
    openWindow();
    controller_->installButton();
    EXPECT_EQ(opened.urls, QStringList{u"https://sonvale.example/download"_s});
}

TEST_F(TQNewVersionWindowTest, TheSuggestedNameIsAPlainNameAndKeptWhenItHoldsTheBuild)
{
    // The server's suggested name already holds 1100, so the build is not added again, and only
    // its last part is used.
    openWindow(R"(, "TQKitUpdateDownloadURL": ")" + url("/named") + R"(")");
    controller_->installButtonStart(kTQKitUpdateAnswerContinue);
    ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); }));
    EXPECT_TRUE(fs::exists(downloads() / "sonvale-1100.deb"));
}

// A package is saved under a name that reads as what it is: without the characters that turn or
// hide a part of it, and, when neither the server nor the address names it, under the name of
// the package the feed gives, else the application's.
TEST_F(TQNewVersionWindowTest, APackageIsSavedUnderANameThatReadsAsItIs)
{
    // With only a direction mark the cleaned name is empty, so the address's last segment names
    // the file, with the build and no extension; /dl/ gives no name either, leaving the
    // application's name.
    const struct {
        const char* name;
        std::string address;
        const char* savedAs;
    } cases[] = {
        {"turned right to left", "/disposition?name=sonvale-1100%E2%80%AEbed.exe%E2%81%A6.deb", "sonvale-1100bed.exe.deb"},
        {"a hidden space and a tab", "/disposition?name=%E2%80%8Bsonvale%09-1100.deb", "sonvale-1100.deb"},
        {"a direction mark only", "/disposition?name=%E2%80%8F", "disposition-1100"},
        {"redirected to an address without a name", "/latest/Sonvale.deb", "Sonvale-1100.deb"},
        {"no name anywhere", "/dl/", "Sonvale-1100"},
    };
    // Each case resets the alerts, reopens the window and lists Downloads after the save; exactly
    // one file with the expected name must be there, and the folder is removed before the next
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scriptedResponder().reset();
        openWindow(R"(, "TQKitUpdateDownloadURL": ")" + url(c.address) + R"(")");
        controller_->installButtonStart(kTQKitUpdateAnswerContinue);
        ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); }));
        std::vector<std::string> saved;
        for (const auto& entry : fs::directory_iterator(downloads()))
            saved.push_back(entry.path().filename().string());
        EXPECT_EQ(saved, std::vector<std::string>{c.savedAs});
        fs::remove_all(downloads());
    }
}

// The build number goes before a compressed tar archive's two extensions, also in the name of a
// second download.
TEST_F(TQNewVersionWindowTest, ATarArchiveKeepsItsExtensionsTogether)
{
    // The second download must put " (2)" before .tar.gz, not between .tar and .gz.
    openWindow(R"(, "TQKitUpdateDownloadURL": ")" + url("/Sonvale.tar.gz") + R"(")");
    controller_->installButtonStart(kTQKitUpdateAnswerContinue);
    ASSERT_TRUE(pumpUntil([] { return scriptedResponder().requests().size() == 1; }));
    controller_->installButtonStart(kTQKitUpdateAnswerContinue);
    ASSERT_TRUE(pumpUntil([] { return scriptedResponder().requests().size() == 2; }));
    EXPECT_TRUE(fs::exists(downloads() / "Sonvale-1100.tar.gz"));
    EXPECT_TRUE(fs::exists(downloads() / "Sonvale-1100 (2).tar.gz"));
}

TEST_F(TQNewVersionWindowTest, ErrorPagesAreNeitherSavedNorOpened)
{
    // The 404 alert states the code; the HTML page with a success status gets only the plain
    // advice.
    const std::pair<const char*, QString> cases[] = {
        {"/missing.AppImage", u"HTTP response code: 404\n\nPlease open the Sonvale page and install it manually."_s},
        {"/portal.AppImage", u"Please open the Sonvale page and install it manually."_s},
    };
    for (const auto& [path, message] : cases) {
        openWindow(R"(, "TQKitUpdateDownloadURL": ")" + url(path) + R"(")");
        const OpenedUrls opened;
        scriptedResponder().reset();
        // The alternate button of the failure alert is expected to open the download page.
        scriptedResponder().answerTitle(u"Could not download update"_s, {kTQKitAlertAlternateButton, false});
        controller_->installButtonStart(kTQKitUpdateAnswerContinue);
        ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); })) << path;
        const TQKitAlertRequest& alert = scriptedResponder().requests()[0];
        EXPECT_EQ(alert.title, u"Could not download update"_s);
        EXPECT_EQ(alert.message, message) << path;
        // The alternate button opens the product's page; nothing was saved or opened otherwise.
        ASSERT_TRUE(pumpUntil([&] { return !opened.urls.isEmpty(); }));
        EXPECT_EQ(opened.urls, QStringList{u"https://sonvale.example/download"_s});
        // Downloads either does not exist or is empty.
        EXPECT_TRUE(!fs::exists(downloads()) || fs::is_empty(downloads())) << path;
    }
}

namespace {

// What a folder holds, name by name: a link's target, "folder", or a file's contents.
std::map<std::string, std::string> entriesOf(const fs::path& folder)
{
    // The symlink check comes first because is_directory and the file read follow links and would
    // report a link's target as the entry itself.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "folder";
        else
            entries[name] = (std::stringstream() << std::ifstream(entry.path()).rdbuf()).str();
    }
    return entries;
}

} // namespace

// The package never takes the place of what the user keeps in the download folder: a file of the
// longest name a file system takes, the package's name with its 99 numbered copies, a link or a
// folder at its name. It takes the next free name, else the application's own folder.
TEST_F(TQNewVersionWindowTest, ThePackageReplacesNothingTheDownloadFolderHolds)
{
    // 247 x's plus "1100.deb" and 251 y's plus ".deb" are both 255 bytes, a common file-name
    // limit; the expected second names, 247 letters plus " (2).deb", are also 255 bytes, so the
    // stem is shortened to make room for the number.
    const std::string withBuild = std::string(247, 'x') + "1100.deb";
    const std::string withoutBuild = std::string(251, 'y') + ".deb";
    const auto file = [this](const std::string& name) { std::ofstream(downloads() / name) << "mine"; };
    const struct {
        const char* what;
        std::string address;
        std::function<void()> plant;
        fs::path savedAs; // in the download folder, unless absolute
    } cases[] = {
        {"a 255-byte name holding the build", "/disposition?name=" + withBuild, [&] { file(withBuild); },
         std::string(247, 'x') + " (2).deb"},
        {"a 255-byte name the build makes longer", "/disposition?name=" + withoutBuild, [&] { file(withoutBuild); },
         std::string(247, 'y') + " (2).deb"},
        {"the name and its 99 numbered copies", "/Sonvale.AppImage",
         [&] {
             // The plain name plus numbers 2 to 100 leave no free name in Downloads, so the
             // package goes to the data directory; joining Downloads with that absolute path
             // yields the absolute path itself.
             file("Sonvale-1100.AppImage");
             for (int n = 2; n <= 100; ++n)
                 file("Sonvale-1100 (" + std::to_string(n) + ").AppImage");
         },
         sonvaleDataDir() / "Sonvale-1100.AppImage"},
        {"a link to a file elsewhere", "/Sonvale.AppImage",
         [&] { fs::create_symlink(home_.path() / "victim", downloads() / "Sonvale-1100.AppImage"); },
         "Sonvale-1100 (2).AppImage"},
        {"a link to nothing", "/Sonvale.AppImage",
         [&] { fs::create_symlink(home_.path() / "nothing", downloads() / "Sonvale-1100.AppImage"); },
         "Sonvale-1100 (2).AppImage"},
        {"a folder", "/Sonvale.AppImage", [&] { fs::create_directory(downloads() / "Sonvale-1100.AppImage"); },
         "Sonvale-1100 (2).AppImage"},
    };
    // The victim lives outside Downloads, so removing that folder between cases keeps it.
    std::ofstream(home_.path() / "victim") << "precious";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty Downloads and no copy in the data directory.
        fs::remove_all(downloads());
        fs::remove(sonvaleDataDir() / "Sonvale-1100.AppImage");
        fs::create_directories(downloads());
        c.plant();
        // Snapshot before the download; afterwards, with the saved file removed from the listing,
        // Downloads must be identical.
        const auto before = entriesOf(downloads());
        scriptedResponder().reset();
        openWindow(R"(, "TQKitUpdateDownloadURL": ")" + url(c.address) + R"(")");
        controller_->installButtonStart(kTQKitUpdateAnswerContinue);
        ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); }));

        const fs::path saved = downloads() / c.savedAs;
        EXPECT_EQ(scriptedResponder().titles(), QStringList{u"Update Sonvale"_s});
        EXPECT_TRUE(scriptedResponder().requests()[0].message.contains(
            u"saved as \"%1\""_s.arg(QString::fromStdString(saved.string()))))
            << scriptedResponder().requests()[0].message.toStdString();
        // symlink_status does not follow links, so the saved path must itself be a regular file,
        // not a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(saved)));
        auto after = entriesOf(downloads());
        // When the package went to the data directory, Downloads must be unchanged entirely.
        if (saved.parent_path() == downloads())
            after.erase(saved.filename().string());
        EXPECT_EQ(after, before);
        EXPECT_EQ(entriesOf(home_.path()).at("victim"), "precious");
    }
}

// A feed can start a download without a click (the countdown): what it names is bounded in size,
// time and disk space, and what was fetched is removed.
TEST_F(TQNewVersionWindowTest, AnUpdateThatNeverEndsStopsAtItsBoundAndLeavesNothing)
{
    // Set before openWindow, since the bounds are handed to the controller at creation.
    bounds_.timeLimit = std::chrono::seconds(2);
    const struct {
        const char* path;
        const char* size; // as the feed gives it
        QString reason;
    } cases[] = {
        // The bound in the decimal units and with the decimal point of every size the application shows.
        {"/endless.AppImage", "300000", u"The download is larger than the update can be (300.0 kB)."_s},
        {"/huge.AppImage", "0", u"The download is larger than the update can be ("_s},
        {"/crawl.AppImage", "0", u"The download took too long."_s},
        {"/Sonvale.AppImage", "1000000000000000", u"There is not enough free space in "_s},
    };
    // The feed size 300000 bounds the endless body, shown as 300.0 kB in decimal units; the huge
    // body announces more than any package; crawl hits the 2 s limit; a feed size of 10^15 bytes
    // exceeds the free space.
    for (const auto& c : cases) {
        // A countdown of 1 starts the download without a click.
        openWindow(R"(, "TQKitUpdateDownloadURL": ")" + url(c.path) + R"(", "TQKitUpdateDownloadSize": ")" + c.size +
                   R"(", "TQKitUpdateWindowCountdown": "1")");
        scriptedResponder().reset();
        // The default button closes the failure alert.
        scriptedResponder().answerTitle(u"Could not download update"_s, {kTQKitAlertDefaultButton, false});
        ASSERT_TRUE(pumpUntil([] { return !scriptedResponder().requests().isEmpty(); })) << c.path;
        EXPECT_TRUE(scriptedResponder().requests()[0].message.startsWith(c.reason))
            << c.path << ": " << scriptedResponder().requests()[0].message.toStdString();
        // Once the bound is hit, no task is active and nothing stays in Downloads.
        EXPECT_FALSE(controller_->downloadTaskIsActive());
        EXPECT_TRUE(!fs::exists(downloads()) || fs::is_empty(downloads())) << c.path;
    }
}

// The progress box follows the package as it arrives; Cancel ends the download without a word and
// leaves nothing.
TEST_F(TQNewVersionWindowTest, TheProgressBoxFollowsTheDownloadAndCancelEndsItQuietly)
{
    openWindow(R"(, "TQKitUpdateDownloadURL": ")" + url("/slow.AppImage") + R"(")");
    scriptedResponder().reset();
    controller_->installButtonStart(kTQKitUpdateAnswerContinue);
    QDialog* box = nullptr;
    // Waits until the box exists and its bar has a known maximum and a value above 0, so the
    // announced length is known and data has arrived.
    ASSERT_TRUE(pumpUntil([&] {
        box = controller_->window()->findChild<QDialog*>(u"progressBox"_s);
        const QProgressBar* bar = box ? box->findChild<QProgressBar*>() : nullptr;
        return bar && bar->maximum() > 0 && bar->value() > 0;
    }));
    // Clicking the dialog's own Cancel button must end the download with no alert and nothing left
    // in Downloads.
    box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    ASSERT_TRUE(pumpUntil([this] { return !controller_->downloadTaskIsActive(); }));
    EXPECT_TRUE(scriptedResponder().requests().isEmpty());
    EXPECT_TRUE(!fs::exists(downloads()) || fs::is_empty(downloads()));
}

TEST_F(TQNewVersionWindowTest, TheCountdownCountsInTheInstallTitleAndClosingStopsIt)
{
    // The countdown is given as the string "10"; closing the window stops it, and the title loses
    // the number.
    openWindow(R"(, "TQKitUpdateWindowCountdown": "10")");
    EXPECT_EQ(controller_->installButtonView()->text(), u"Install Update (10)"_s);
    controller_->window()->close();
    EXPECT_EQ(controller_->installButtonView()->text(), u"Install Update"_s);
}

} // namespace
} // namespace sonvale::test

#include "TQNewVersionWindowTest.moc"
