/*
 * Judges internet reachability by whether the main routing table holds a default route, asked by a
 * one-off rtnetlink dump, and tells listeners when links, addresses or routes change. internet()
 * hands out one shared monitor for as long as someone holds it. The first addListener starts a
 * watcher thread that sleeps in poll on a subscribed netlink socket and on an eventfd, which the
 * destructor writes to stop it. Listeners get no status, so they call currentStatus themselves.
 */
#include "platform/system/NetworkReachabilityNetlink.h"

#include "platform/system/FileDescriptor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sonvale {
namespace {

// What one dump of the routing table says: a default route, none, or no answer.
enum class RouteAnswer { DefaultRoute, NoDefaultRoute, Unknown };

bool isDefaultRoute(const nlmsghdr* header)
{
    // A default route has a zero-length destination prefix and is a unicast route.
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return false;
    // The header field holds only 8 bits; an RTA_TABLE attribute carries the full table id and
    // overrides it when present.
    uint32_t table = route->rtm_table;
    int length = static_cast<int>(RTM_PAYLOAD(header));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length))
        if (attribute->rta_type == RTA_TABLE &&
            RTA_PAYLOAD(attribute) >= static_cast<int>(sizeof(uint32_t)))
            std::memcpy(&table, RTA_DATA(attribute), sizeof table);
    return table == RT_TABLE_MAIN;
}

RouteAnswer askForDefaultRoute()
{
    FileDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (fd.get() < 0)
        return RouteAnswer::Unknown;
    struct {
        nlmsghdr header;
        rtmsg route;
    } request{};
    // A dump request with AF_UNSPEC asks for the routes of every address family.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &request, request.header.nlmsg_len, 0,
                 reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return RouteAnswer::Unknown;

    std::vector<char> buffer(32768);
    bool found = false;
    // A dump can span several datagrams, so reading continues until NLMSG_DONE. An error message
    // or a failed read gives Unknown.
    for (;;) {
        pollfd wait{fd.get(), POLLIN, 0};
        if (::poll(&wait, 1, 2000) <= 0) // a kernel that does not answer: unknown
            return RouteAnswer::Unknown;
        const ssize_t received = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return RouteAnswer::Unknown;
        }
        int length = static_cast<int>(received);
        // NLMSG_OK stops at the end of the received bytes or at a header that does not fit in
        // them.
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return found ? RouteAnswer::DefaultRoute : RouteAnswer::NoDefaultRoute;
            if (header->nlmsg_type == NLMSG_ERROR)
                return RouteAnswer::Unknown;
            if (header->nlmsg_type == RTM_NEWROUTE && isDefaultRoute(header))
                found = true;
        }
    }
}

} // namespace

// A weak_ptr lets the monitor, with its watcher thread, be destroyed when its last holder lets go;
// the next call then makes a new one. The mutex makes racing calls share a single monitor.
std::shared_ptr<NetworkReachability> NetworkReachability::internet()
{
    static std::mutex mutex;
    static std::weak_ptr<NetworkReachability> shared;
    std::lock_guard lock(mutex);
    std::shared_ptr<NetworkReachability> monitor = shared.lock();
    if (!monitor) {
        monitor = std::make_shared<NetworkReachabilityNetlink>();
        shared = monitor;
    }
    return monitor;
}

// If eventfd fails, wakeFd_ is negative, addListener never starts the watcher, and listeners are
// never called.
NetworkReachabilityNetlink::NetworkReachabilityNetlink()
    : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

// The write makes the watcher's poll see the eventfd ready, so watch returns and the join can
// finish.
NetworkReachabilityNetlink::~NetworkReachabilityNetlink()
{
    if (watcher_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        watcher_.join();
    }
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

// Only a complete dump with no default route gives NotReachable. Unknown, such as a socket that
// cannot be opened, counts as Reachable.
NetworkReachability::Status NetworkReachabilityNetlink::currentStatus() const
{
    return askForDefaultRoute() == RouteAnswer::NoDefaultRoute ? Status::NotReachable
                                                               : Status::Reachable;
}

// The watcher starts with the first listener and keeps running after every listener is removed.
NetworkReachability::ListenerId NetworkReachabilityNetlink::addListener(Listener listener)
{
    std::lock_guard lock(mutex_);
    const ListenerId id = nextId_++;
    listeners_[id] = std::move(listener);
    if (!watcher_.joinable() && wakeFd_ >= 0)
        watcher_ = std::thread([this] { watch(); });
    return id;
}

void NetworkReachabilityNetlink::removeListener(ListenerId id)
{
    // Taking callMutex_ first makes removal wait for any notification in progress, so a removed
    // listener is not called after this returns. The listener itself must not call it, because
    // callMutex_ is held while it runs.
    std::lock_guard calls(callMutex_);
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

void NetworkReachabilityNetlink::watch()
{
    FileDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                       RTMGRP_IPV6_ROUTE;
    // If the socket or bind fails, poll is given -1 for it, which poll ignores, so the thread only
    // waits to be stopped.
    const bool subscribed =
        fd.get() >= 0 &&
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&groups), sizeof groups) == 0;
    std::vector<char> buffer(16384);
    for (;;) {
        pollfd waits[2] = {{wakeFd_, POLLIN, 0}, {subscribed ? fd.get() : -1, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop signal is checked first, so stopping wins over pending changes.
        if (waits[0].revents)
            return;
        bool changed = false;
        // The socket is non-blocking, so the loop drains it until recv reports no more data.
        while (::recv(fd.get(), buffer.data(), buffer.size(), 0) > 0)
            changed = true; // one call for a burst of messages
        if (changed)
            notifyListeners();
    }
}

void NetworkReachabilityNetlink::notifyListeners()
{
    // Listeners run on a copy taken under mutex_ without that mutex held, so one may call
    // addListener; callMutex_ stays held while they run.
    std::lock_guard calls(callMutex_);
    std::map<ListenerId, Listener> listeners;
    {
        std::lock_guard lock(mutex_);
        listeners = listeners_;
    }
    for (const auto& [id, listener] : listeners)
        listener();
}

} // namespace sonvale
