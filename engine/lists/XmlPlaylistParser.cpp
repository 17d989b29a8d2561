/*
 * Parses XML playlists (XSPF, WPL, ASX) and plist shortcuts into raw entries with libxml2. parse
 * checks the input, builds a document tree under a DocPtr, and sends its root to one reader per
 * kind, which walks the tree and adds entries through a PlaylistEntryCollector. The helper
 * functions accept a null node and then visit nothing or return empty, so chained lookups need no
 * checks in between. All nodes belong to the document, which is freed when parse returns, so no
 * node may outlive that call.
 */
#include "engine/lists/XmlPlaylistParser.h"

#include "platform/system/AsciiText.h"
#include "engine/lists/PlaylistEntryCollector.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace sonvale::lists {
namespace {

struct DocDeleter {
    // Lets unique_ptr free the document with xmlFreeDoc on every return path from parse.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

// libxml2 wants one initialisation before threads use it.
void initialiseLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string_view nameOf(const xmlNode* node)
{
    return node->name ? reinterpret_cast<const char*>(node->name) : std::string_view();
}

bool nameIs(const xmlNode* node, std::string_view name, bool ignoreCase)
{
    const std::string_view actual = nameOf(node);
    return ignoreCase ? ascii::equalsIgnoringCase(actual, name) : actual == name;
}

// The element children of `parent` named `name`, in order; `visit` returns false to stop.
template <typename Visit>
void forEachChild(const xmlNode* parent, std::string_view name, bool ignoreCase, Visit visit)
{
    // A null parent visits nothing, so firstChild(firstChild(...)) returns null when any level is
    // missing.
    for (const xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && nameIs(child, name, ignoreCase) && !visit(child))
            return;
    }
}

const xmlNode* firstChild(const xmlNode* parent, std::string_view name, bool ignoreCase = false)
{
    const xmlNode* found = nullptr;
    forEachChild(parent, name, ignoreCase, [&](const xmlNode* child) {
        found = child;
        return false;
    });
    return found;
}

// The text directly inside an element. Entity references are left out rather than expanded, so
// a declared entity can never blow up.
std::string textOf(const xmlNode* element)
{
    std::string content;
    // Only direct text and CDATA children count, so text inside nested elements is not included.
    for (const xmlNode* child = element ? element->children : nullptr; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content)
            content += reinterpret_cast<const char*>(child->content);
    }
    return std::string(ascii::trimmed(content));
}

std::string attributeOf(const xmlNode* element, std::string_view name, bool ignoreCase = false)
{
    // An xmlAttr is compared through the same name check as elements. The first matching
    // attribute's text children are joined, and a missing attribute gives an empty string.
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        if (nameIs(reinterpret_cast<const xmlNode*>(attribute), name, ignoreCase)) {
            std::string value;
            for (const xmlNode* child = attribute->children; child; child = child->next) {
                if (child->type == XML_TEXT_NODE && child->content)
                    value += reinterpret_cast<const char*>(child->content);
            }
            return value;
        }
    }
    return {};
}

std::optional<int64_t> millisecondsOf(const std::string& text)
{
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll skips leading spaces and ignores trailing text, so " 215000ms" gives 215000. It
    // returns LLONG_MAX on overflow, which is why that value is rejected. XSPF durations are
    // already in milliseconds.
    if (text.empty() || end == text.c_str() || value < 0 || value == LLONG_MAX)
        return std::nullopt;
    return value;
}

// <playlist><trackList><track><location/><title/><creator/><duration/></track>...
Status parseXspf(const xmlNode* root, PlaylistEntryCollector& collector)
{
    if (!nameIs(root, "playlist", false))
        return Status::failure("The XSPF list has no <playlist> element");
    // A missing trackList makes this visit nothing, so no entries are added.
    forEachChild(firstChild(root, "trackList"), "track", false, [&](const xmlNode* track) {
        RawPlaylistEntry entry;
        entry.location = textOf(firstChild(track, "location"));
        entry.title = textOf(firstChild(track, "title"));
        const std::string creator = textOf(firstChild(track, "creator"));
        // The creator is joined only when both parts are present, so "Nina" and "Song" become
        // "Nina - Song", while a creator with no title is dropped.
        if (!creator.empty() && !entry.title.empty())
            entry.title = creator + " - " + entry.title;
        entry.durationMs = millisecondsOf(textOf(firstChild(track, "duration")));
        entry.isUri = true;
        return collector.add(std::move(entry));
    });
    return collector.status();
}

// <smil><body><seq><media src="..."/>...
Status parseWpl(const xmlNode* root, PlaylistEntryCollector& collector)
{
    if (!nameIs(root, "smil", false))
        return Status::failure("The WPL list has no <smil> element");
    // Only the first body and the first seq are searched.
    forEachChild(firstChild(firstChild(root, "body"), "seq"), "media", false,
                 [&](const xmlNode* media) {
                     // WPL sources are marked as not URIs, so they are resolved as paths.
                     return collector.add(RawPlaylistEntry{attributeOf(media, "src"), {},
                                                           std::nullopt, false});
                 });
    return collector.status();
}

// <asx><entry><title/><ref href="..."/></entry>...; names in any case, as such files are written.
// An entry's first reference is its item; the others are fallbacks of the same item.
Status parseAsx(const xmlNode* root, PlaylistEntryCollector& collector)
{
    if (!nameIs(root, "asx", true))
        return Status::failure("The ASX list has no <asx> element");
    for (const xmlNode* child = root->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        RawPlaylistEntry entry;
        entry.isUri = true;
        if (nameIs(child, "entry", true)) {
            // Only the first ref is read. An entry without a ref keeps an empty location.
            const xmlNode* ref = firstChild(child, "ref", true);
            entry.location = ref ? attributeOf(ref, "href", true) : std::string();
            entry.title = textOf(firstChild(child, "title", true));
        } else if (nameIs(child, "entryref", true)) {
            entry.location = attributeOf(child, "href", true);
        }
        if (!collector.add(std::move(entry)))
            break;
    }
    return collector.status();
}

// <plist><dict><key>URL</key><string>...</string></dict></plist>
Status parseWebloc(const xmlNode* root, PlaylistEntryCollector& collector)
{
    // A missing plist or dict makes dict null, so no key is seen and the shortcut fails below.
    const xmlNode* dict = nameIs(root, "plist", false) ? firstChild(root, "dict") : nullptr;
    bool urlKeySeen = false;
    std::string url;
    forEachChild(dict, "key", false, [&](const xmlNode* key) {
        if (textOf(key) != "URL")
            return true;
        urlKeySeen = true;
        const xmlNode* value = key->next;
        // The URL key's value is the next element sibling, skipping any whitespace text between
        // them.
        while (value && value->type != XML_ELEMENT_NODE)
            value = value->next;
        if (value && nameIs(value, "string", false))
            url = textOf(value);
        // The search stops at the first "URL" key. If that key's value is not a string element,
        // the URL stays empty and the shortcut fails.
        return false;
    });
    if (!urlKeySeen || url.empty())
        return Status::failure("The shortcut names no address");
    collector.add(RawPlaylistEntry{url, {}, std::nullopt, true});
    return Status::success();
}

} // namespace

bool XmlPlaylistParser::handles(PlaylistKind kind)
{
    return kind == PlaylistKind::Xspf || kind == PlaylistKind::Wpl || kind == PlaylistKind::Asx ||
           kind == PlaylistKind::Webloc;
}

Status XmlPlaylistParser::parse(PlaylistKind kind, std::string_view bytes,
                                std::vector<RawPlaylistEntry>& entries)
{
    // A binary property list begins with the "bplist" magic and cannot be read as XML.
    if (kind == PlaylistKind::Webloc && bytes.starts_with("bplist"))
        return Status::failure("Binary property lists are not supported; save the shortcut as XML");
    // xmlReadMemory takes its length as an int, so larger inputs cannot be passed.
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return Status::failure("The list is too large");
    initialiseLibxml();
    // Recovery keeps what can be read of the sloppy XML that ASX files are known for.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        XML_PARSE_NOCDATA | XML_PARSE_RECOVER;
    // No URL or encoding is given, so libxml2 finds the encoding itself. The options forbid
    // network fetches, silence error output and merge CDATA into text nodes.
    const DocPtr doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                   options));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A document that cannot be parsed even with recovery, or that has no root element, is a
    // failure for every kind.
    if (!root)
        return Status::failure("The list is not readable XML");

    PlaylistEntryCollector collector(entries);
    switch (kind) {
    case PlaylistKind::Xspf:
        return parseXspf(root, collector);
    case PlaylistKind::Wpl:
        return parseWpl(root, collector);
    case PlaylistKind::Asx:
        return parseAsx(root, collector);
    case PlaylistKind::Webloc:
        return parseWebloc(root, collector);
    // This case catches kinds that handles() excludes.
    default:
        return Status::failure("Not an XML list");
    }
}

} // namespace sonvale::lists
