#include "platform/tqkit-ui/TQKitAppMain.h"

#include "platform/system/AppInfo.h"
#include "platform/tqkit-ui/TQKitAppDelegate.h"
#include "platform/tqkit-ui/TQKitAppInfo.h"
#include "platform/tqkit-ui/TQKitApplicationFacts.h"
#include "platform/tqkit-ui/TQKitDockMenu.h"
#include "platform/tqkit-ui/TQKitLastWindowWatcher.h"
#include "platform/tqkit-ui/TQKitLocalPath.h"
#include "platform/tqkit-ui/TQKitReachabilityRoutes.h"
#include "platform/tqkit-ui/TQKitRemoteConfig.h"
#include "platform/tqkit-ui/TQKitSingleInstance.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

TQKitAppDelegate* runningDelegate = nullptr; // main thread only

QString textOf(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// The working folder as the file system names it, which QDir::currentPath() cannot carry when it is
// not UTF-8.
QByteArray currentFolderBytes()
{
    std::vector<char> buffer(PATH_MAX + 1);
    return ::getcwd(buffer.data(), buffer.size()) ? QByteArray(buffer.data()) : QByteArray(".");
}

constexpr char kUsage[] =
    "Usage: sonvale [FILE | FOLDER | URL]...\n"
    "\n"
    "Converts the audio files, folders, playlists and web addresses given, with the settings of\n"
    "the main window, or opens the main window when none is given. When Sonvale already runs,\n"
    "they go to its window.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             take every later argument as a name, even one that starts with \"-\"\n"
    "\n"
    "Qt's own options (-style, -stylesheet, -platform, -reverse...) are understood before \"--\".\n";

// --help and --version, as every program answers them: before "--", and only these two (with -h),
// so that any other name is an option of Qt's or a file to open. True when one was answered.
bool answerInformationRequest(const QStringList& arguments, const QString& version)
{
    for (const QString& argument : arguments) {
        if (argument == u"--"_s)
            return false;
        if (argument == u"--help"_s || argument == u"-h"_s) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (argument == u"--version"_s) {
            std::printf("Sonvale %s\n", qPrintable(version));
            return true;
        }
    }
    return false;
}

QStringList argumentTexts(char* const* first, char* const* last, const QByteArray& workingFolder)
{
    QStringList texts;
    for (; first != last; ++first)
        texts.append(TQKitArgumentText(QByteArray(*first), workingFolder));
    return texts;
}

void deliverLaterLaunch(TQKitAppDelegate& delegate, const QStringList& arguments)
{
    const TQKitSources files = TQKitOpenRequestFromArguments(arguments, QDir::current());
    if (!files.isEmpty()) {
        delegate.applicationOpenFiles(files);
        return;
    }
    const QWidget* window = delegate.window();
    delegate.applicationShouldHandleReopenHasVisibleWindows(window && window->isVisible());
}

} // namespace

TQKitSources TQKitOpenRequestFromArguments(const QStringList& arguments, const QDir& workingDir)
{
    TQKitSources files;
    bool separatorSeen = false;
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // "--" ends the options by habit; there are none, so only a second one is a name.
        if (argument == u"--"_s && !separatorSeen) {
            separatorSeen = true;
            continue;
        }
        // Only "scheme://" makes a URL: a file name may well hold a colon.
        const QUrl url(argument, QUrl::StrictMode);
        if (argument.contains(u"://"_s) && url.isValid() && !url.scheme().isEmpty()) {
            files.append(url.isLocalFile() ? TQKitSource::file(TQKitFilePath::fromUrl(url)) : TQKitSource::webAddress(argument));
            continue;
        }
        // A name that is not UTF-8 came as a file URL (TQKitArgumentText), so this text is the name whole.
        files.append(TQKitSource::file(TQKitFilePath::fromText(QDir::cleanPath(workingDir.absoluteFilePath(argument)))));
    }
    return files;
}

int TQKitAppMain(int argc, char** argv, const char* productCode, const char* storeAppId,
                 const char* productPageUrl, const char* productPageUrlAgain, const char* supportPageUrl,
                 const char* versionId, const TQKitApplicationMaker& makeApplication,
                 const TQKitMainInterfaceLoader& loadMainInterface)
{
    const QByteArray workingFolder = currentFolderBytes();
    if (answerInformationRequest(argumentTexts(argv + std::min(argc, 1), argv + argc, workingFolder),
                                 TQKitAppInfo{.versionId = textOf(versionId)}.version()))
        return 0;
    // Qt takes the options it knows (-platform, -style, -stylesheet, -reverse, -session...) from
    // the arguments before "--" as the application object is made; what it leaves, and "--" with
    // everything after it, are files, folders and addresses. A file named "-reverse" is opened
    // when given after "--".
    char** const separator = std::find_if(argv + std::min(argc, 1), argv + argc,
                                          [](const char* argument) { return std::strcmp(argument, "--") == 0; });
    std::vector<char*> qtArgv(argv, separator);
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgv.size()) - 1;
    const std::unique_ptr<QApplication> app = makeApplication(qtArgc, qtArgv.data());
    // Their bytes are kept: a name that is not UTF-8 travels as a file URL (TQKitLocalPath).
    QStringList arguments = argumentTexts(qtArgv.data() + std::min(qtArgc, 1), qtArgv.data() + qtArgc, workingFolder);
    arguments += argumentTexts(separator, argv + argc, workingFolder);
    TQKitAppInfo::setCurrent({textOf(productCode), textOf(storeAppId), textOf(productPageUrl),
                              textOf(productPageUrlAgain), textOf(supportPageUrl), textOf(versionId)});
    QApplication::setApplicationName(u"Sonvale"_s);
    QApplication::setApplicationVersion(TQKitAppInfo::current().version());
    // The desktop entry and the icon are named after the application's id.
    QApplication::setDesktopFileName(QString::fromStdString(sonvale::AppInfo::main().bundleIdentifier()));

    TQKitSingleInstance instance(TQKitSingleInstance::defaultSocketPath());
    if (!instance.becomeRunningInstance()) {
        // The request crosses to the running instance as text, which keeps every name's bytes.
        switch (instance.handOver(TQKitSourceTexts(TQKitOpenRequestFromArguments(arguments, QDir::current())))) {
        case TQKitSingleInstance::Handover::Taken:
            return 0;
        case TQKitSingleInstance::Handover::Failed:
            return 1;
        case TQKitSingleInstance::Handover::TookOver:
            break;
        }
    }

    const TQKitReachabilityRoutes reachability;
    TQKitReachability::install(&reachability);
    TQKitNoteLaunch();
    std::unique_ptr<TQKitAppDelegate> delegate = loadMainInterface();
    TQKitAppSetRunningDelegate(delegate.get());
    TQKitDockMenu dockMenu(*delegate);

    QObject::connect(&instance, &TQKitSingleInstance::argumentsReceived, app.get(),
                     [&delegate](const QStringList& later) { deliverLaterLaunch(*delegate, later); });
    // Once the quit is under way, a later launch waits for this process to end and runs anew.
    instance.setQuitting([&delegate] { return delegate->applicationShouldTerminateAfterLastWindowClosed(); });
    QApplication::setQuitOnLastWindowClosed(false);
    const TQKitLastWindowWatcher lastWindow([&delegate] {
        if (TQKitAppLastWindowClosed(*delegate))
            QApplication::quit();
    });

    if (QWidget* window = delegate->window())
        window->show();
    QTimer::singleShot(0, app.get(), [&delegate, &arguments] {
        const TQKitSources files = TQKitOpenRequestFromArguments(arguments, QDir::current());
        if (!files.isEmpty())
            delegate->applicationOpenFiles(files);
        delegate->applicationDidFinishLaunching();
        TQKitRemoteConfigLoad();
    });

    const int exitCode = QApplication::exec();
    instance.stopListening();
    TQKitRemoteConfigCancel();
    TQKitAppSetRunningDelegate(nullptr);
    delegate.reset(); // windows go before the application object
    TQKitReachability::install(nullptr);
    return exitCode;
}

void TQKitAppSetRunningDelegate(TQKitAppDelegate* delegate) { runningDelegate = delegate; }

void TQKitAppRequestTerminate()
{
    if (runningDelegate && runningDelegate->applicationShouldTerminate() == 1)
        QApplication::quit();
}

bool TQKitAppLastWindowClosed(TQKitAppDelegate& delegate)
{
    return delegate.applicationShouldTerminateAfterLastWindowClosed() || delegate.applicationShouldTerminate() == 1;
}

void TQKitMainWindowShow(QWidget* window)
{
    if (!window)
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
