#pragma once

#include <QByteArray>
#include <QWebSocket>

#include <memory>

class QTcpSocket;

// A well-behaved peer: a QWebSocket opened to 127.0.0.1:port, or null when it did not connect.
std::unique_ptr<QWebSocket> openPeer(quint16 port, int timeoutMs = 5000);

// Speaks WebSocket by hand over a bare TCP socket, for peers that misbehave in ways a QWebSocket
// never would: frames cut off halfway, odd opcodes, connections dropped mid-frame.

// Connects to 127.0.0.1:port and completes the opening handshake. False on any failure.
bool openRawWebSocket(QTcpSocket& socket, quint16 port, int timeoutMs = 5000);

// One client frame (masked, as a client must send it).
QByteArray maskedFrame(quint8 opcode, const QByteArray& payload, bool fin = true);

constexpr quint8 textOpcode = 0x1;
constexpr quint8 binaryOpcode = 0x2;
constexpr quint8 continuationOpcode = 0x0;
