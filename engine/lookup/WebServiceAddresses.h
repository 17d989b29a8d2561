#pragma once

#include <string>

namespace sonvale::engine::lookup {

// Where the web tag services are and how Sonvale introduces itself to them: the one place that
// knows. Each base address comes from its environment variable when that is set and not empty,
// else from the build (CMake cache values of the same names, the public services by default):
//
//   SONVALE_MUSICBRAINZ_URL  the MusicBrainz web service, e.g. https://musicbrainz.org/ws/2
//   SONVALE_COVERART_URL     the Cover Art Archive, e.g. https://coverartarchive.org
//   SONVALE_ACOUSTID_URL     the AcoustID web service, e.g. https://api.acoustid.org/v2
//   SONVALE_ACOUSTID_KEY     the AcoustID client key; none by default, and without one no
//                            fingerprint is computed or sent
//
// The environment is read on every call, so tests point the services at a loopback server. Any
// thread.
struct WebServiceAddresses {
    std::string musicBrainz; // no trailing "/"
    std::string coverArt;
    std::string acoustId;
    std::string acoustIdKey;

    static WebServiceAddresses current();
    // "Sonvale/<version> ( <contact> )", the contact from the build's SONVALE_LOOKUP_CONTACT or,
    // when it names none, the product page (ServiceAddresses); just "Sonvale/<version>" without
    // either.
    static std::string userAgent();
};

} // namespace sonvale::engine::lookup
