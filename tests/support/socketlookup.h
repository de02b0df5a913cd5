#pragma once

#include <QtGlobal>

// The descriptor of this process's IPv4 TCP connection between localPort and peerPort (0 for
// either: any port), or -1. For tests and benchmarks that look at a connection a library keeps
// to itself, such as the network layer's or the test server's end.
int findTcpConnection(quint16 localPort, quint16 peerPort);

// Whether the connection on fd sends small writes at once (TCP_NODELAY): 1 or 0, -1 on error.
int tcpNoDelayOf(int fd);
