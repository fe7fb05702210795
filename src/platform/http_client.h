#pragma once
// Fetching one file over HTTP or HTTPS (libcurl), and asking whether any network is up.
//
// The fetch is strict: only http:// and https:// (redirects too, at most maxRedirects of them),
// certificates and host names verified, the proxy the environment names, no cache. The server
// must announce a Content-Length above 0 and no larger than maxBytes, and deliver all of it:
// a body that ends early, a stalled connection, a redirect loop or a bad certificate is a
// failure with nothing kept.

#include <cstddef>
#include <cstdint>
#include <string>

struct HttpFetchOptions {
    uint32_t connectTimeoutMs = 2000;
    // The connection is given up when no byte arrived for this long.
    uint32_t receiveTimeoutMs = 2000;
    int maxRedirects = 5;
    size_t maxBytes = size_t(256) << 20;
    // A certificate bundle to trust instead of the system's ("" = the system's).
    std::string caFile;
};

enum class HttpFailure {
    None,
    BadUrl,   // not http:// or https://, or not a URL at all
    Open,     // the client could not be set up
    Connect,  // no connection (name, refused, time-out, certificate)
    Send,     // the request or the transfer failed (stall, redirect loop, cut short)
    Status,   // the server answered with an error status
    NoLength, // no Content-Length (or 0)
    TooLarge, // Content-Length above maxBytes
};

struct HttpFetchResult {
    HttpFailure failure = HttpFailure::None;
    std::string detail; // what went wrong, in the client's words (English)
    std::string body;
    long status = 0;
};

// Fetches url. True with result.body when the whole announced body arrived.
[[nodiscard]] bool httpFetch(const std::string &url, const HttpFetchOptions &options,
                             HttpFetchResult &result);

// True when some network interface other than the loopback is up and has an address.
bool platformNetworkAlive();
