// A probe bind with the same exclusive options the listener uses.
#include "server/http/PortCheck.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace devserver::http {

// Resolves the host and tries to bind a throwaway socket to each address until one is occupied. A
// host that does not resolve, or an address whose socket cannot be created, does not count as in
// use.
bool PortInUse(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
        return false;
    bool inUse = false;
    for (addrinfo* a = found; a && !inUse; a = a->ai_next) {
        const int sock = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (sock < 0)
            continue;
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Other bind failures, such as a missing permission, are not reported as a port in use.
        if (::bind(sock, a->ai_addr, a->ai_addrlen) != 0 && errno == EADDRINUSE)
            inUse = true;
        ::close(sock);
    }
    ::freeaddrinfo(found);
    return inUse;
}

}  // namespace devserver::http
