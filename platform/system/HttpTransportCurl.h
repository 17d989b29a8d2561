#pragma once

#include "platform/system/HttpTransport.h"

#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace sonvale {

// HttpTransport over libcurl's multi interface, on one transport thread per object: the only
// place that makes and sets up libcurl's transfer handles. Destroying the transport cancels what is in
// flight (completions run) and joins the thread, so it must not be destroyed from a completion
// or a receiver's handler.
class HttpTransportCurl final : public HttpTransport {
public:
    // 0: any number of connections to one host.
    explicit HttpTransportCurl(long maxConnectionsPerHost = 0);
    ~HttpTransportCurl() override;
    HttpTransportCurl(const HttpTransportCurl&) = delete;
    HttpTransportCurl& operator=(const HttpTransportCurl&) = delete;

    RequestId start(HttpRequest request, Completion completion) override;
    void cancel(RequestId request) override;
    void cancelAll() override;

private:
    struct Transfer;
    struct Incoming {
        RequestId id;
        HttpRequest request;
        Completion completion;
    };
    void run();

    void* multi_; // CURLM
    std::mutex mutex_;
    RequestId lastId_ = 0;
    std::deque<Incoming> incoming_;
    std::set<RequestId> cancelled_;
    bool cancelAllRequested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace sonvale
