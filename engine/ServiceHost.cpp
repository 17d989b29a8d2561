#include "engine/ServiceHost.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sonvale::engine {

ServiceHost::ServiceHost(std::string servicePath, uint64_t memoryBound)
    : servicePath_(std::move(servicePath)), memoryBound_(memoryBound)
{
}

ServiceHost::~ServiceHost()
{
    std::lock_guard lock(mutex_);
    forgetHostLocked();
}

bool ServiceHost::start()
{
    std::lock_guard lock(mutex_);
    return socket_ >= 0 || startHostLocked();
}

bool ServiceHost::startService(uint64_t id, int instance, int jobInput, int reports)
{
    const std::string message = "run " + std::to_string(id) + ' ' + std::to_string(instance);
    const int fds[] = {jobInput, reports};
    std::lock_guard lock(mutex_);
    // A host that died (or was killed with the thread that started it) is replaced once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (socket_ < 0 && !startHostLocked())
            return false;
        if (sendLocked(message, fds, 2))
            return true;
        forgetHostLocked();
    }
    return false;
}

void ServiceHost::killService(uint64_t id)
{
    std::lock_guard lock(mutex_);
    if (socket_ >= 0)
        sendLocked("kill " + std::to_string(id), nullptr, 0);
}

bool ServiceHost::sendLocked(const std::string& message, const int* fds, int fdCount)
{
    iovec text{const_cast<char*>(message.data()), message.size()};
    msghdr header{};
    header.msg_iov = &text;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    if (fdCount > 0) {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(fdCount * sizeof(int));
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(fdCount * sizeof(int));
        std::memcpy(CMSG_DATA(rights), fds, fdCount * sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket_, &header, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(message.size());
}

// The host's environment: the application's, with every library function bound as the host loads.
// Each service is forked from the host: left to bind lazily, every service would look each
// function it calls up again across all the libraries FFmpeg brings, a few milliseconds per
// service; binding them all once costs the host about as much, once.
std::vector<char*> ServiceHost::hostEnvironment()
{
    static char bindNow[] = "LD_BIND_NOW=1";
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("LD_BIND_NOW="))
            environment.push_back(*variable);
    environment.push_back(bindNow);
    environment.push_back(nullptr);
    return environment;
}

bool ServiceHost::startHostLocked()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    std::string bound = "--memory-bound=" + std::to_string(memoryBound_);
    char* argv[] = {const_cast<char*>(servicePath_.c_str()), bound.data(), nullptr};
    std::vector<char*> environment = hostEnvironment();
    const int spawned = posix_spawn(&pid_, servicePath_.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        pid_ = -1;
        return false;
    }
    socket_ = ends[0];
    return true;
}

// Closing the socket ends the host, which kills its services; then it is reaped.
void ServiceHost::forgetHostLocked()
{
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    if (pid_ > 0)
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    pid_ = -1;
}

} // namespace sonvale::engine
