// The worker reads "startDownFile" from the updater, whose address comes from the update
// server's answer: only web addresses are fetched, and any offset gives a usable resume point.
#include "startrequest.h"

#include <QtTest>

#include <limits>

// Each data row is a message, whether parseStartRequest must accept it and, if it does, the resume
// offset it must give; a rejected row checks only that a reason was written.
class TestStartRequest : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
};

void TestStartRequest::decode_data()
{
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("startPos");

    const QString url = "http://127.0.0.1:8080/packages/setup2.0.1.exe";
    const QString path = "/tmp/setup2.0.1.exe";
    // Each message has "code" fixed to "startDownFile"; only the address, save path and offset
    // change from row to row.
    auto message = [&](const QVariant& downUrl, const QVariant& savePath, const QVariant& startPos) {
        return QVariantMap{
            {"code", "startDownFile"}, {"downUrl", downUrl}, {"savePath", savePath}, {"startPos", startPos}};
    };
    // The same offset arrives as an unsigned 64-bit value here and as a double in the next row,
    // and both must give the same qint64.
    QTest::newRow("resume offset as the updater sends it")
        << message(url, path, QVariant::fromValue<quint64>(1000)) << true << qint64(1000);
    QTest::newRow("offset as a JSON number") << message(url, path, 4096.0) << true << qint64(4096);
    QTest::newRow("https") << message("https://updates.invalid/p.exe", path, 0) << true << qint64(0);
    QTest::newRow("missing offset") << message(url, path, QVariant()) << true << qint64(0);
    // Negative, fractional and non-numeric offsets do not reject the request; they must give 0, so
    // the download starts from the beginning.
    QTest::newRow("negative offset") << message(url, path, -5.0) << true << qint64(0);
    QTest::newRow("fractional offset") << message(url, path, 1.5) << true << qint64(0);
    QTest::newRow("offset in text") << message(url, path, "12abc") << true << qint64(0);
    // 1e300 does not fit in qint64 and must be clamped to its largest value, not wrap around or
    // fall back to 0.
    QTest::newRow("offset beyond any file")
        << message(url, path, 1e300) << true << std::numeric_limits<qint64>::max();
    // These rows must be rejected: a file, bare path or ftp address, an http address without a
    // host, an empty address, and an empty save path.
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

    // A rejection must also leave a reason in why; an accepted request must hold its fields
    // exactly as the message gave them.
    StartRequest request;
    QString why;
    QCOMPARE(parseStartRequest(message, &request, &why), accepted);
    if (accepted) {
        QCOMPARE(request.startPos, startPos);
        QCOMPARE(request.savePath, message.value("savePath").toString());
        // The address is compared with a QUrl built from the same text, so any normalising QUrl
        // does counts as a match.
        QCOMPARE(request.url, QUrl(message.value("downUrl").toString()));
    } else {
        QVERIFY(!why.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestStartRequest)
#include "tst_startrequest.moc"
