/*
 * Runs an HTTP server on a loopback port in its own thread and sends every GET and POST to
 * handle(). handle() records the request, takes the next scripted answer and may block until
 * answers are released. One mutex guards the requests, the answers and the hold flag, and two
 * condition variables signal arrivals and releases.
 */
#include "tests/telemetry/LoopbackServer.h"

#include <chrono>

namespace sonvale::test {

std::string LoopbackServer::Request::header(const std::string& name) const
{
    const auto found = headers.find(name);
    // A missing header reads as an empty string, and hasHeader() tells that apart from a header
    // sent empty.
    return found == headers.end() ? std::string() : found->second;
}

bool LoopbackServer::Request::hasHeader(const std::string& name) const
{
    return headers.find(name) != headers.end();
}

LoopbackServer::LoopbackServer()
{
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_.Post(".*", handler);
    server_.Get(".*", handler);
    // Binding to any port before the thread starts gives the port at once, so baseUrl() works
    // right after construction.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Returns only once the server thread is serving, so requests a test sends straight away are
    // handled.
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer()
{
    // Released first, because handlers blocked on released_ would otherwise keep the server thread
    // from finishing and join() would wait forever.
    releaseAnswers();
    server_.stop();
    thread_.join();
}

std::string LoopbackServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::answerWith(Answer answer)
{
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t LoopbackServer::requestCount() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool LoopbackServer::waitForRequests(size_t count) const
{
    std::unique_lock lock(mutex_);
    // Returns false after 60 seconds without enough requests, and true at once for a count already
    // reached.
    return arrived_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return requests_.size() >= count; });
}

void LoopbackServer::holdAnswers()
{
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void LoopbackServer::releaseAnswers()
{
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

void LoopbackServer::handle(const httplib::Request& request, httplib::Response& response)
{
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the hold, so requestCount() and waitForRequests() count a held request
        // too.
        requests_.push_back({request.method, request.path, request.params, request.headers,
                             request.body});
        if (!answers_.empty()) {
            // When no scripted answer is left, the default Answer gives 200 with an empty
            // text/plain body.
            answer = std::move(answers_.front());
            answers_.pop_front();
        }
    }
    arrived_.notify_all();
    {
        std::unique_lock lock(mutex_);
        // Blocks this request's server thread until releaseAnswers() clears holding_.
        released_.wait(lock, [this] { return !holding_; });
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        response.set_header(name, value);
    response.set_content(answer.body, answer.contentType.c_str());
}

std::vector<nlohmann::json> logsSentTo(const LoopbackServer& server)
{
    std::vector<nlohmann::json> logs;
    for (const auto& request : server.requests()) {
        // Each recorded body must be JSON with a "logs" array, otherwise parse or at() throws.
        const auto body = nlohmann::json::parse(request.body);
        for (const auto& log : body.at("logs"))
            logs.push_back(log);
    }
    return logs;
}

} // namespace sonvale::test
