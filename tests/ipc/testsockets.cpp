#include "testsockets.h"

#include "eventwait.h"
#include "messageformat.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

std::unique_ptr<QWebSocket> openPeer(quint16 port, int timeoutMs)
{
    auto peer = std::make_unique<QWebSocket>();
    QSignalSpy connected(peer.get(), &QWebSocket::connected);
    // A refused or failed open ends in disconnected, so the wait can stop early instead of running
    // out the timeout.
    QSignalSpy refused(peer.get(), &QWebSocket::disconnected);
    peer->open(QUrl(serverUrlForPort(port)));
    pollUntil([&] { return !connected.isEmpty() || !refused.isEmpty(); }, timeoutMs, 2);
    // Both a timeout and a refusal leave this spy empty; the socket is then destroyed along with
    // the unique_ptr.
    if (connected.isEmpty())
        return nullptr;
    return peer;
}

bool openRawWebSocket(QTcpSocket& socket, quint16 port, int timeoutMs)
{
    // The server under test usually runs in this very process, so every wait keeps the event
    // loop turning instead of blocking on the socket.
    const QDeadlineTimer deadline(timeoutMs);
    const auto waitUntil = [&](auto done) {
        while (!done()) {
            // An unconnected socket means the connection was refused or dropped, so the wait stops
            // without running to the deadline.
            if (deadline.hasExpired() || socket.state() == QAbstractSocket::UnconnectedState)
                return false;
            QTest::qWait(2);
        }
        return true;
    };
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return false;
    socket.write("GET / HTTP/1.1\r\n"
                 "Host: 127.0.0.1:" +
                 QByteArray::number(port) +
                 "\r\n"
                 "Upgrade: websocket\r\n"
                 "Connection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 "Sec-WebSocket-Version: 13\r\n\r\n");
    QByteArray response;
    const bool complete = waitUntil([&] {
        // Only up to the end of the headers: anything after belongs to the frames.
        while (socket.canReadLine() && !response.endsWith("\r\n\r\n"))
            response += socket.readLine();
        return response.endsWith("\r\n\r\n");
    });
    // Only a 101 status line counts as success; a timeout or any other status returns false.
    return complete && response.startsWith("HTTP/1.1 101");
}

QByteArray maskedFrame(quint8 opcode, const QByteArray& payload, bool fin)
{
    QByteArray frame;
    // The first byte holds the FIN bit 0x80 and the low four bits of the opcode, e.g. 0x81 for a
    // final text frame and 0x00 for a non-final continuation.
    frame.append(char((fin ? 0x80 : 0x00) | (opcode & 0x0f)));
    const quint64 size = quint64(payload.size());
    // Lengths carry the mask bit 0x80: 5 bytes gives 0x85; 300 bytes gives 126 followed by 0x01
    // 0x2C big-endian; 70000 bytes gives 127 and eight big-endian bytes.
    if (size < 126) {
        frame.append(char(0x80 | size));
    } else if (size <= 0xffff) {
        frame.append(char(0x80 | 126));
        frame.append(char(size >> 8)).append(char(size & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((size >> shift) & 0xff));
    }
    // The mask key is fixed; payload byte i is XORed with mask[i % 4], the same four bytes that
    // were appended just before.
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (quint64 i = 0; i < size; ++i)
        frame.append(char(payload.at(int(i)) ^ mask[i % 4]));
    return frame;
}
