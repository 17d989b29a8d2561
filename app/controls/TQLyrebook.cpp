/*
 * Detects the sibling tag editor by looking up a desktop entry for each of its edition identifiers
 * in the XDG applications folders, and gives the address to fetch it from: a remote parameter, or
 * else the store address. The editor is offered when an edition is installed or that address is
 * non-empty. The last function is a separate check of another remote parameter.
 */
#include "app/controls/TQLyrebook.h"

#include "platform/system/ServiceAddresses.h"
#include "platform/tqkit-ui/TQKitWorkspace.h"
#include "platform/tqkit/TQKitRemoteParams.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Order matters: the search walks this list front to back, so the first identifier found comes
// first in the result.
const QStringList kIdentifiers = {u"com.telquor.Lyrebook-FS"_s, u"com.telquor.Lyrebook"_s,
                                  u"com.telquor.Lyrebook-Free"_s, u"com.telquor.Lyrebook-Trial"_s,
                                  u"com.telquor.Lyrebook-Beta"_s};
constexpr size_t kLinkLimit = 259;

} // namespace

QStringList TQLyrebookFindInstalled(int maxCount)
{
    QStringList found;
    for (const QString& identifier : kIdentifiers) {
        const QString entry =
            QStandardPaths::locate(QStandardPaths::ApplicationsLocation, identifier + u".desktop"_s);
        if (!entry.isEmpty() && !found.contains(identifier)) {
            found.append(identifier);
            // With maxCount 1 the first hit ends the search, which is all TQLyrebookIsInstalled
            // needs; other values walk the whole list.
            if (maxCount == 1)
                break;
        }
    }
    return found;
}

bool TQLyrebookIsInstalled() { return !TQLyrebookFindInstalled(1).isEmpty(); }

bool TQLyrebookOffered() { return TQLyrebookIsInstalled() || !TQAppInfoReadLyrebookLink().empty(); }

std::string TQAppInfoReadLyrebookLink()
{
    std::string link = TQKitRemoteParamReadText("TQCAppLyrebookLink", "");
    if (link.empty())
        link = sonvale::ServiceAddresses::lyrebookStore();
    // substr keeps at most kLinkLimit bytes; a shorter link is returned whole.
    return link.substr(0, kLinkLimit);
}

bool TQLyrebookOpenLink() { return TQKitOpenURL(QString::fromStdString(TQAppInfoReadLyrebookLink())); }

bool TQAppInfoReadNoYDFlag() { return TQKitRemoteParamReadInt("TQCAppNoYD", 0) != 0; }
