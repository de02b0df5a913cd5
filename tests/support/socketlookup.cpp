/*
 * Finds a socket by trying descriptor numbers with getsockname and getpeername, and reads a
 * socket's Nagle setting through getsockopt.
 */
#include "socketlookup.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

int findTcpConnection(quint16 localPort, quint16 peerPort)
{
    // Closed descriptors and non-sockets fail getsockname and are skipped. The lowest matching
    // number wins, so with both ports 0 the result is the lowest connected IPv4 socket.
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_in local = {}, peer = {};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || (localPort != 0 && ntohs(local.sin_port) != localPort))
            continue;
        length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            (peerPort != 0 && ntohs(peer.sin_port) != peerPort))
            continue;
        return fd;
    }
    return -1;
}

int tcpNoDelayOf(int fd)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0)
        return -1;
    // Any nonzero option value becomes 1.
    return value ? 1 : 0;
}
