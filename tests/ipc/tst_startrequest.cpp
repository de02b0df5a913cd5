// The worker reads "startDownFile" from the updater, whose address comes from the update
// server's answer: only web addresses are fetched, and any offset gives a usable resume point.
// What the updater sends, the worker reads back unchanged.
#include "messageformat.h"
#include "startrequest.h"

#include <QtTest>

#include <limits>

Q_DECLARE_METATYPE(StartRequest)

class TestStartRequest : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void expectedSize_data();
    void expectedSize();
    void wireMembers();
    void roundTrip_data();
    void roundTrip();
    void fragmentDropped_data();
    void fragmentDropped();
};

void TestStartRequest::decode_data()
{
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("startPos");

    const QString url = "http://127.0.0.1:8080/packages/setup2.0.1.exe";
    const QString path = "/tmp/setup2.0.1.exe";
    auto message = [&](const QVariant& downUrl, const QVariant& savePath, const QVariant& startPos) {
        return QVariantMap{
            {"code", "startDownFile"}, {"downUrl", downUrl}, {"savePath", savePath}, {"startPos", startPos}};
    };
    QTest::newRow("resume offset as the updater sends it")
        << message(url, path, QVariant::fromValue<quint64>(1000)) << true << qint64(1000);
    QTest::newRow("offset as a JSON number") << message(url, path, 4096.0) << true << qint64(4096);
    QTest::newRow("https") << message("https://updates.invalid/p.exe", path, 0) << true << qint64(0);
    QTest::newRow("missing offset") << message(url, path, QVariant()) << true << qint64(0);
    QTest::newRow("negative offset") << message(url, path, -5.0) << true << qint64(0);
    QTest::newRow("fractional offset") << message(url, path, 1.5) << true << qint64(0);
    QTest::newRow("offset in text") << message(url, path, "12abc") << true << qint64(0);
    QTest::newRow("offset beyond any file")
        << message(url, path, 1e300) << true << std::numeric_limits<qint64>::max();
    QTest::newRow("local file") << message("file:///etc/passwd", path, 0) << false << qint64(0);
    QTest::newRow("bare path") << message("/etc/passwd", path, 0) << false << qint64(0);
    QTest::newRow("other scheme") << message("ftp://host/p.exe", path, 0) << false << qint64(0);
    QTest::newRow("no host") << message("http:///p.exe", path, 0) << false << qint64(0);
    QTest::newRow("empty address") << message("", path, 0) << false << qint64(0);
    QTest::newRow("no save path") << message(url, "", 0) << false << qint64(0);
}

void TestStartRequest::decode()
{
    QFETCH(QVariantMap, message);
    QFETCH(bool, accepted);
    QFETCH(qint64, startPos);

    QString why;
    const std::optional<StartRequest> request = StartRequest::fromMessage(message, &why);
    QCOMPARE(request.has_value(), accepted);
    if (accepted) {
        QCOMPARE(request->startPos, startPos);
        QCOMPARE(request->savePath, message.value("savePath").toString());
        QCOMPARE(request->url, QUrl(message.value("downUrl").toString()));
    } else {
        QVERIFY(!why.isEmpty());
        // The reason is optional for a caller that only needs the verdict.
        QVERIFY(!StartRequest::fromMessage(message));
    }
}

void TestStartRequest::expectedSize_data()
{
    QTest::addColumn<QVariant>("value"); // invalid: the member is left out
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("size"); // -1: none

    const qint64 largest = StartRequest::kLargestSize;
    QTest::newRow("left out, as an older updater sends it") << QVariant() << true << qint64(-1);
    QTest::newRow("as the updater sends it") << QVariant::fromValue<quint64>(4096) << true << qint64(4096);
    QTest::newRow("as a JSON number") << QVariant(4096.0) << true << qint64(4096);
    QTest::newRow("empty package") << QVariant(0.0) << true << qint64(0);
    QTest::newRow("2^53 bytes") << QVariant(double(largest)) << true << largest;
    QTest::newRow("past 2^53 bytes") << QVariant::fromValue<quint64>(quint64(largest) + 2) << false
                                     << qint64(-1);
    QTest::newRow("negative") << QVariant(-1.0) << false << qint64(-1);
    QTest::newRow("fractional") << QVariant(4096.5) << false << qint64(-1);
    QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << false << qint64(-1);
    QTest::newRow("in text") << QVariant("4096") << false << qint64(-1);
    QTest::newRow("true") << QVariant(true) << false << qint64(-1);
    QTest::newRow("null") << QVariant::fromValue(nullptr) << false << qint64(-1);
}

// The size a worker holds the server to: a member that is there but says no size refuses the
// whole request rather than letting the check drop silently.
void TestStartRequest::expectedSize()
{
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(qint64, size);

    QVariantMap message{{"code", "startDownFile"},
                        {"downUrl", "http://127.0.0.1:8080/p.exe"},
                        {"savePath", "/tmp/p.exe"},
                        {"startPos", 0.0}};
    if (value.isValid())
        message.insert("expectedSize", value);
    QString why;
    const std::optional<StartRequest> request = StartRequest::fromMessage(message, &why);
    QCOMPARE(request.has_value(), accepted);
    if (accepted)
        QCOMPARE(request->expectedSize.value_or(-1), size);
    else
        QVERIFY2(why.contains("size"), qPrintable(why));
}

void TestStartRequest::wireMembers()
{
    StartRequest request;
    request.url = QUrl("http://127.0.0.1:8080/packages/setup2.0.1.exe");
    request.savePath = "/tmp/setup2.0.1.exe";
    request.startPos = 1000;
    const QVariantMap message = request.toMessage();
    QCOMPARE(message.keys(), (QStringList{"code", "downUrl", "savePath", "startPos"}));
    QCOMPARE(message.value("code"), QVariant("startDownFile"));
    QCOMPARE(message.value("downUrl").userType(), int(QMetaType::QString));
    QCOMPARE(message.value("downUrl").toString(), QString("http://127.0.0.1:8080/packages/setup2.0.1.exe"));
    QCOMPARE(message.value("savePath").userType(), int(QMetaType::QString));
    QCOMPARE(message.value("savePath").toString(), QString("/tmp/setup2.0.1.exe"));
    QCOMPARE(message.value("startPos").userType(), int(QMetaType::ULongLong));
    QCOMPARE(message.value("startPos").toULongLong(), quint64(1000));

    // Sent only when known, so an older worker meets exactly the message it knows.
    request.expectedSize = 5000;
    const QVariantMap withSize = request.toMessage();
    QCOMPARE(withSize.keys(), (QStringList{"code", "downUrl", "expectedSize", "savePath", "startPos"}));
    QCOMPARE(withSize.value("expectedSize").userType(), int(QMetaType::ULongLong));
    QCOMPARE(withSize.value("expectedSize").toULongLong(), quint64(5000));
}

void TestStartRequest::roundTrip_data()
{
    QTest::addColumn<StartRequest>("request");
    auto request = [](const QString& url, const QString& savePath, qint64 startPos,
                      std::optional<qint64> expectedSize = std::nullopt) {
        StartRequest made;
        made.url = QUrl(url, QUrl::TolerantMode);
        made.savePath = savePath;
        made.startPos = startPos;
        made.expectedSize = expectedSize;
        return made;
    };
    QTest::newRow("fresh download") << request("http://127.0.0.1:8080/packages/setup2.0.1.exe", "/tmp/s.exe",
                                               0);
    QTest::newRow("resume") << request("https://updates.invalid/p.exe", "/tmp/p.exe", 123456789);
    QTest::newRow("port and query") << request("https://updates.invalid:8443/get?file=setup&v=2.0",
                                               "/tmp/p.exe", 1);
    QTest::newRow("space and percent in the address")
        << request("http://updates.invalid/my setup%202.0.exe", "/tmp/my setup.exe", 0);
    QTest::newRow("letters beyond ASCII") << request(QString::fromUtf8("http://updates.invalid/安装/zoë.exe"),
                                                     QString::fromUtf8("/tmp/zoë/安装.exe"), 7);
    QTest::newRow("user and password") << request("http://user:p%40ss@127.0.0.1:1/p.exe", "/tmp/p.exe", 0);
    QTest::newRow("IPv6 host") << request("http://[::1]:8080/p.exe", "C:\\Temp\\p.exe", 0);
    // An even number past 2^53: a JSON number still holds it exactly.
    QTest::newRow("past 2^53 bytes") << request("http://127.0.0.1/p.exe", "/tmp/p.exe",
                                                (qint64(1) << 53) + 2);
    QTest::newRow("largest offset") << request("http://127.0.0.1/p.exe", "/tmp/p.exe",
                                               std::numeric_limits<qint64>::max());
    QTest::newRow("expected size") << request("http://127.0.0.1/p.exe", "/tmp/p.exe", 10, 123456789);
    QTest::newRow("largest expected size")
        << request("http://127.0.0.1/p.exe", "/tmp/p.exe", 0, StartRequest::kLargestSize);
}

void TestStartRequest::roundTrip()
{
    QFETCH(StartRequest, request);
    // Through the text the connection carries, where the offset becomes a JSON number.
    const QVariantMap received = jsonTextToMap(mapToJsonText(request.toMessage()));
    const std::optional<StartRequest> read = StartRequest::fromMessage(received);
    QVERIFY(read);
    QCOMPARE(read->url, request.url);
    QCOMPARE(read->savePath, request.savePath);
    QCOMPARE(read->startPos, request.startPos);
    QCOMPARE(read->expectedSize, request.expectedSize);
}

void TestStartRequest::fragmentDropped_data()
{
    QTest::addColumn<QString>("downUrl");
    QTest::addColumn<QString>("fetched");

    QTest::newRow("plain fragment") << "https://updates.invalid:8443/get?file=setup#part"
                                    << "https://updates.invalid:8443/get?file=setup";
    QTest::newRow("'#' inside the fragment") << "http://127.0.0.1:8028/p.###exe"
                                             << "http://127.0.0.1:8028/p.";
    QTest::newRow("empty fragment") << "http://127.0.0.1/p.exe#"
                                    << "http://127.0.0.1/p.exe";
    QTest::newRow("encoded '#' in the path stays") << "http://127.0.0.1/p%23q.exe#x"
                                                   << "http://127.0.0.1/p%23q.exe";
}

// A fragment names a place inside a fetched document for its reader and never reaches the
// server, so the worker drops it: what it fetches, and what the updater sends it again, is the
// address without one, whatever characters the fragment held.
void TestStartRequest::fragmentDropped()
{
    QFETCH(QString, downUrl);
    QFETCH(QString, fetched);

    const QVariantMap message{
        {"code", "startDownFile"}, {"downUrl", downUrl}, {"savePath", "/tmp/p.exe"}, {"startPos", 0.0}};
    const std::optional<StartRequest> request = StartRequest::fromMessage(message);
    QVERIFY(request);
    QVERIFY(!request->url.hasFragment());
    QCOMPARE(request->url.toString(QUrl::FullyEncoded), fetched);
    const QVariantMap sent = request->toMessage();
    QCOMPARE(sent.value("downUrl").toString(), fetched);
    const std::optional<StartRequest> again = StartRequest::fromMessage(jsonTextToMap(mapToJsonText(sent)));
    QVERIFY(again);
    QCOMPARE(again->url, request->url);

    // The updater's own request, made with a fragment, goes without it.
    StartRequest made;
    made.url = QUrl(downUrl, QUrl::TolerantMode);
    made.savePath = "/tmp/p.exe";
    QCOMPARE(made.toMessage().value("downUrl").toString(), fetched);
}

QTEST_GUILESS_MAIN(TestStartRequest)
#include "tst_startrequest.moc"
