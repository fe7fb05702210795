/*
 * Fetches one URL with libcurl and checks the result strictly, plus a separate check for a live
 * network interface. httpFetch rejects other schemes, builds a fresh easy handle per call, streams
 * the body through onData into result.body under the maxBytes cap, then checks in order: the cap,
 * the libcurl code, the HTTP status, the announced length and the body's completeness. libcurl's
 * global setup runs once per process. Connections are neither reused nor kept, so every call pays
 * a full connection.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <mutex>

namespace {

// Passes the destination and the cap to onData; tooLarge lets httpFetch tell the cap's abort from
// other transfer failures.
struct Transfer {
    std::string *body = nullptr;
    size_t maxBytes = 0;
    bool tooLarge = false;
};

// The client hands over at most the announced length of a response; what a server sends
// beyond it never arrives here.
size_t onData(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    size_t n = size * count;
    // With maxBytes 100, 90 bytes held and a 20-byte chunk, 110 exceeds 100 and the transfer
    // stops; returning fewer bytes than given makes libcurl end with a write error.
    if (t->body->size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0; // aborts the transfer
    }
    t->body->append(data, n);
    return n;
}

bool schemeAllowed(const std::string &url)
{
    auto starts = [&](const char *prefix) {
        size_t k = std::char_traits<char>::length(prefix);
        if (url.size() <= k)
            return false;
        for (size_t i = 0; i < k; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

void globalInit()
{
    static std::once_flag once;
    // curl_global_init must not run twice at once; call_once makes concurrent first calls wait.
    // Its result is ignored, and a failed setup shows later as curl_easy_init returning null.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpFailure failureOf(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpFailure::BadUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
        return HttpFailure::Connect;
    // Codes not listed, including an operation time-out and too many redirects, map to Send.
    default:
        return HttpFailure::Send;
    }
}

} // namespace

bool httpFetch(const std::string &url, const HttpFetchOptions &options, HttpFetchResult &result)
{
    result = HttpFetchResult{};
    if (!schemeAllowed(url)) {
        result.failure = HttpFailure::BadUrl;
        result.detail = "only http:// and https:// addresses can be fetched";
        return false;
    }
    globalInit();
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.failure = HttpFailure::Open;
        result.detail = "the HTTP client could not be set up";
        return false;
    }
    // Must outlive curl_easy_perform; stays empty when libcurl wrote no message.
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.body = &result.body;
    transfer.maxBytes = options.maxBytes;
    struct curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // The redirect list keeps a redirect from leaving http and https as well.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    // A stall: less than one byte per second for the receive time-out.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounds the milliseconds up to whole seconds: 2000 gives 2, 1500 gives 2, 1 gives 1.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>((options.receiveTimeoutMs + 999) / 1000));
    // Keeps libcurl from using signals, which matters when other threads run.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    CURLcode code = curl_easy_perform(curl);
    curl_off_t length = -1;
    // Stays -1 when the server announced no length.
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    auto fail = [&](HttpFailure failure, std::string detail) {
        result.failure = failure;
        result.detail = std::move(detail);
        result.body.clear();
        result.body.shrink_to_fit();
        return false;
    };
    // Checked before the libcurl code, because the cap's abort itself produces a write error.
    if (transfer.tooLarge)
        return fail(HttpFailure::TooLarge, "the body is larger than allowed");
    if (code != CURLE_OK)
        return fail(failureOf(code), errorText[0] ? errorText : curl_easy_strerror(code));
    if (result.status < 200 || result.status >= 300)
        return fail(HttpFailure::Status, "the server answered " + std::to_string(result.status));
    // A response without a Content-Length, such as a chunked one, fails here even when its body
    // arrived whole.
    if (length <= 0)
        return fail(HttpFailure::NoLength, "the server announced no Content-Length");
    if (static_cast<uint64_t>(length) > options.maxBytes)
        return fail(HttpFailure::TooLarge, "the announced Content-Length is larger than allowed");
    if (result.body.size() < static_cast<size_t>(length))
        return fail(HttpFailure::Send, "the body ended before its Content-Length");
    // The earlier check means this resize can only shorten the body.
    result.body.resize(static_cast<size_t>(length)); // anything beyond it is dropped
    return true;
}

bool platformNetworkAlive()
{
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool alive = false;
    for (struct ifaddrs *i = list; i && !alive; i = i->ifa_next) {
        // Skips interfaces without an address, the loopback, and those not up and running; the
        // first IPv4 or IPv6 address left ends the scan.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP) ||
            !(i->ifa_flags & IFF_RUNNING))
            continue;
        int family = i->ifa_addr->sa_family;
        alive = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    return alive;
}
