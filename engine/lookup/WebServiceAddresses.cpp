/*
 * Builds the service base addresses and the User-Agent anew on each call, taking each setting from
 * the environment and falling back to the build's value.
 */
#include "engine/lookup/WebServiceAddresses.h"

#include "platform/system/AddressReader.h"
#include "platform/system/AppInfo.h"
#include "platform/system/ServiceAddresses.h"

namespace sonvale::engine::lookup {
namespace {

// A variable set to an empty text counts as unset, so the build's value applies.
constexpr AddressReader kReader(AddressReader::EmptyVariable::IsUnset);

std::string setting(const char* variable, const char* built)
{
    std::string text = kReader.read(variable, built);
    // Every trailing slash is removed, so "…/ws/2//" becomes "…/ws/2".
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

WebServiceAddresses WebServiceAddresses::current()
{
    return {setting("SONVALE_MUSICBRAINZ_URL", SONVALE_MUSICBRAINZ_URL),
            setting("SONVALE_COVERART_URL", SONVALE_COVERART_URL),
            setting("SONVALE_ACOUSTID_URL", SONVALE_ACOUSTID_URL),
            setting("SONVALE_ACOUSTID_KEY", SONVALE_ACOUSTID_KEY)};
}

std::string WebServiceAddresses::userAgent()
{
    const std::string version =
        AppInfo::main().stringForInfoDictionaryKey(AppInfo::kShortVersionKey).value_or("0");
    // The services ask for a way to reach whoever sends the requests: the builder's contact, else
    // the project's own page.
    const std::string built = SONVALE_LOOKUP_CONTACT;
    const std::string contact = built.empty() ? ServiceAddresses::productPage() : built;
    // The contact in parentheses appears only when one is known; a missing version reads "0".
    return "Sonvale/" + version + (contact.empty() ? "" : " ( " + contact + " )");
}

} // namespace sonvale::engine::lookup
