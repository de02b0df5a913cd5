// The direct JSON path must give exactly what QJsonDocument gives, value types included, and must
// actually be taken for the messages we exchange.
#include "jsonfastpath.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray qtText(const QVariantMap& map)
{
    // The reference output: the direct writer has to match these indented bytes exactly, not just
    // the same data.
    return QJsonDocument::fromVariant(QVariant(map)).toJson();
}

// QVariant's == calls 1 and 1.0 equal; the peers' readers do not all do that, so types count.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // The types are compared first, so an int 1 and a double 1.0 count as different even though
    // QVariant's == would accept them.
    if (a.userType() != b.userType())
        return false;
    switch (a.userType()) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // QVariantMap keys come out sorted, so two maps pass only with the same key set; the
        // values are then compared recursively.
        if (ma.keys() != mb.keys())
            return false;
        for (auto it = ma.cbegin(); it != ma.cend(); ++it) {
            if (!sameValue(it.value(), mb.value(it.key())))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (int i = 0; i < la.size(); ++i) {
            if (!sameValue(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::Double:
        // Doubles are compared bit for bit, so 0.0 and -0.0 differ, which a numeric == would hide.
        return std::memcmp(a.constData(), b.constData(), sizeof(double)) == 0;
    default:
        // Strings, bools, integers and null reach this point only with matching types, so QVariant
        // equality is enough here.
        return a == b;
    }
}

// Reads the text both ways; fails the test on any difference. Returns whether the direct path
// read it.
bool readBothWays(const QString& text)
{
    QVariantMap fast;
    // The direct reader may decline the text; nothing is compared then, and the function returns
    // false.
    const bool direct = readJsonObject(text, &fast);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (direct) {
        // Whatever the direct path accepts must also be an object for QJsonDocument; otherwise
        // this is a warning and false.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qWarning() << "read text QJsonDocument refuses:" << text;
            return false;
        }
        if (!sameValue(fast, document.toVariant().toMap())) {
            qWarning() << "read differently:" << text << fast << document.toVariant();
            return false;
        }
    }
    // True only when the direct path read the text and its result matched QJsonDocument's.
    return direct;
}

} // namespace

class TstJsonFastPath : public QObject
{
    Q_OBJECT
private slots:
    void writes_data();
    void writes();
    void reads_data();
    void reads();
    void randomMessagesBothWays();
};

void TstJsonFastPath::writes_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("direct");

    // A typical message: whole byte counts held as doubles, written without a fraction part.
    const QVariantMap progress{
        {"code", "downloadProgress"}, {"bytesReceived", 1048576.0}, {"bytesTotal", 7340032.0}};
    QTest::newRow("progress") << progress << true;
    QTest::newRow("empty") << QVariantMap() << true;
    QTest::newRow("nested empties") << QVariantMap{{"m", QVariantMap()}, {"l", QVariantList()}} << true;
    QTest::newRow("nested") << QVariantMap{{"l", QVariantList{1, "two",
                                                              QVariantMap{{"x", QVariantList{true, false}}}}},
                                           {"m", QVariantMap{{"inner", QVariantMap{{"deep", 0.25}}}}}}
                            << true;
    // Covers control characters, the quote and the backslash, each of which the writer must escape
    // as Qt does.
    QString allAscii;
    for (ushort u = 0; u < 0x80; ++u)
        allAscii += QChar(u);
    QTest::newRow("every ASCII character in a value and a key") << QVariantMap{{allAscii, allAscii}} << true;
    QTest::newRow("non-ASCII") << QVariantMap{{QString::fromUtf8("\xc3\xa9t\xc3\xa9"),
                                               QString::fromUtf8(
                                                   "\xe6\x9b\xb4\xe6\x96\xb0 \xe2\x80\xa8 \xef\xbb\xbf")}}
                               << true;
    // Both an invalid QVariant and a nullptr variant have to come out as null.
    QTest::newRow("null and bool") << QVariantMap{{"n", QVariant()},
                                                  {"p", QVariant::fromValue(nullptr)},
                                                  {"t", true},
                                                  {"f", false}}
                                   << true;
    // Whole values no larger than 2^53 in magnitude, of every integer type and as doubles (-0.0
    // included), stay on the direct path.
    QTest::newRow("whole numbers of every integer type")
        << QVariantMap{{"i", -5},
                       {"u", 4000000000u},
                       {"ll", qlonglong(-9007199254740992LL)},
                       {"ull", qulonglong(9007199254740992ULL)},
                       {"d", -0.0},
                       {"big", 9007199254740992.0}}
        << true;
    QTest::newRow("fractions") << QVariantMap{{"a", 0.1},
                                              {"b", -1e-300},
                                              {"c", 5e-324},
                                              {"d", 123456.789},
                                              {"e", 4503599627370495.5},
                                              {"f", 1.0 / 3}}
                               << true;
    // From here on the writer must decline: 1<<60 is beyond 2^53, as are the lowest qlonglong and
    // 1e17; then non-finite values, float, string lists, byte arrays, characters outside the BMP
    // and a repeated key.
    QTest::newRow("long long past 2^53") << QVariantMap{{"ll", qlonglong(1) << 60}} << false;
    QTest::newRow("lowest long long") << QVariantMap{{"ll", std::numeric_limits<qlonglong>::min()}} << false;
    QTest::newRow("whole double past 2^53") << QVariantMap{{"d", 1e17}} << false;
    QTest::newRow("huge double") << QVariantMap{{"d", 1e300}} << false;
    QTest::newRow("not a number") << QVariantMap{{"d", std::nan("")}} << false;
    QTest::newRow("infinity") << QVariantMap{{"d", -std::numeric_limits<double>::infinity()}} << false;
    QTest::newRow("float") << QVariantMap{{"f", 0.1f}} << false;
    QTest::newRow("string list") << QVariantMap{{"s", QStringList{"a", "b"}}} << false;
    QTest::newRow("byte array") << QVariantMap{{"b", QByteArray("xyz")}} << false;
    QTest::newRow("surrogate pair") << QVariantMap{{"s", QString::fromUtf8("\xf0\x9f\x98\x80")}} << false;
    QTest::newRow("lone surrogate in a key") << QVariantMap{{QString(QChar(0xd800)), 1}} << false;
    // A map that holds "k" twice, built through QMultiMap, so the writer meets a duplicate key.
    QMultiMap<QString, QVariant> twice;
    twice.insert("k", 1);
    twice.insert("k", 2);
    QTest::newRow("key held twice") << QVariantMap(twice) << false;
}

void TstJsonFastPath::writes()
{
    QFETCH(QVariantMap, map);
    QFETCH(bool, direct);
    QString text;
    const bool written = writeIndentedJson(map, &text);
    // The writer must accept or decline exactly as the row expects; only text it wrote is checked
    // against Qt's bytes.
    QCOMPARE(written, direct);
    if (written)
        QCOMPARE(text.toUtf8(), qtText(map));
}

void TstJsonFastPath::reads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("direct");

    const QVariantMap progress{
        {"code", "downloadProgress"}, {"bytesReceived", 1048576.0}, {"bytesTotal", 7340032.0}};
    // The indented and the compact forms of the same message must both be read directly.
    QTest::newRow("indented progress") << QString::fromUtf8(qtText(progress)) << true;
    QTest::newRow("compact progress")
        << QString::fromUtf8(QJsonDocument::fromVariant(QVariant(progress)).toJson(QJsonDocument::Compact))
        << true;
    QTest::newRow("empty object") << "{}" << true;
    // Space, CR, LF and tab are accepted between tokens; a form feed after the object ("form feed
    // after") is not.
    QTest::newRow("space everywhere") << " \r\n\t{ \"a\" : [ 1 , { } , [ ] ] , \"b\" :\"\" }\n " << true;
    QTest::newRow("simple escapes") << R"({"a\n":"\"\\\/\b\f\n\r\t"})" << true;
    QTest::newRow("non-ASCII") << QString::fromUtf8("{\"\xc3\xa9\":\"\xe6\x9b\xb4\"}") << true;
    QTest::newRow("literals") << R"({"t":true,"f":false,"n":null,"l":[null,true]})" << true;
    QTest::newRow("numbers") << R"({"a":0,"b":-5,"c":1.5,"d":-0.25,"e":1.0,"f":-0,"g":-0.0,"h":0.1,)"
                                R"("i":123456789012345,"j":4503599627370495.5,"k":9007199254740992.0})"
                             << true;
    // A fraction that rounds to a whole double must still get the same value type that
    // QJsonDocument gives it.
    QTest::newRow("fraction that rounds to a whole") << R"({"a":1.00000000000000000001})" << true;
    // The object plus 63 arrays makes 64 levels and is read; the next row, with 65 arrays, makes
    // 66 levels and is declined.
    QTest::newRow("nesting 64 deep") << QString("{\"a\":") + QString(63, '[') + QString(63, ']') + "}"
                                     << true;

    QTest::newRow("nesting 66 deep") << QString("{\"a\":") + QString(65, '[') + QString(65, ']') + "}"
                                     << false;
    // Rows from here expect a decline, whether the text is valid JSON the direct reader leaves to
    // Qt or is not JSON at all.
    QTest::newRow("exponent") << R"({"a":1e5})" << false;
    QTest::newRow("16-digit whole number") << R"({"a":1234567890123456})" << false;
    QTest::newRow("whole fraction past 2^53") << R"({"a":90071992547409930.0})" << false;
    QTest::newRow("unicode escape") << R"({"a":"\u0041"})" << false;
    QTest::newRow("raw tab in a string") << "{\"a\":\"x\ty\"}" << false;
    QTest::newRow("surrogate pair") << QString::fromUtf8("{\"a\":\"\xf0\x9f\x98\x80\"}") << false;
    QTest::newRow("key held twice") << R"({"a":1,"a":2})" << false;
    QTest::newRow("dot without digits after") << R"({"a":1.})" << false;
    QTest::newRow("dot without digits before") << R"({"a":.5})" << false;
    QTest::newRow("leading zero") << R"({"a":01})" << false;
    QTest::newRow("array") << "[1]" << false;
    QTest::newRow("trailing comma") << R"({"a":1,})" << false;
    QTest::newRow("trailing text") << R"({"a":1} x)" << false;
    QTest::newRow("form feed after") << "{\"a\":1}\f" << false;
    QTest::newRow("unterminated string") << R"({"a":"x)" << false;
    QTest::newRow("cut in a literal") << R"({"a":tru)" << false;
    QTest::newRow("bad escape") << R"({"a":"\x"})" << false;
    QTest::newRow("registration text") << "worker|1" << false;
    QTest::newRow("empty") << "" << false;
}

void TstJsonFastPath::reads()
{
    QFETCH(QString, text);
    QFETCH(bool, direct);
    // A false result means either a decline or a mismatch; the mismatch also logs a warning.
    QCOMPARE(readBothWays(text), direct);
}

namespace {

QString randomString(QRandomGenerator& random)
{
    // Plain letters most of the time, and every class of character that needs care.
    static const QString pool = QString::fromUtf8("abcXYZ019 _-.:/\"\\\b\f\n\r\t\x01\x1f\x7f"
                                                  "\xc3\xa9\xe6\x9b\xb4\xe2\x80\xa8\xef\xbf\xbf");
    QString text;
    // Lengths run from 0 to 11, so empty strings and empty keys occur; a repeated key replaces the
    // earlier value when the map is built.
    const int length = int(random.bounded(12));
    for (int i = 0; i < length; ++i)
        text += pool.at(int(random.bounded(pool.size())));
    return text;
}

QVariant randomNumber(QRandomGenerator& random)
{
    // Seven shapes: an int, a shifted qlonglong, a whole double, a three-decimal fraction, a
    // scaled fraction, random bits and a signed zero.
    switch (random.bounded(7)) {
    case 0:
        return int(random.generate());
    case 1:
        // The shift runs from 0 to 63; shift 0 keeps all 64 bits, so the cast can give a negative
        // value, while shift 40 leaves at most 2^24 - 1.
        return qlonglong(random.generate64() >> random.bounded(64));
    case 2:
        return double(qint64(random.generate64() >> random.bounded(64)));
    case 3:
        // Values from -1000.000 to 999.999 in steps of 0.001, most of them not exact in binary.
        return (qint64(random.bounded(2000000)) - 1000000) / 1000.0;
    case 4:
        // The exponent runs from -80 to 39, from tiny fractions to whole values far above 2^53.
        return std::ldexp(double(random.generate()), int(random.bounded(120)) - 80);
    case 5: {
        double d;
        quint64 bits = random.generate64();
        std::memcpy(&d, &bits, sizeof d);
        // NaN and infinity are replaced with 0.5, since JSON has no form for them.
        return std::isfinite(d) ? d : 0.5;
    }
    default:
        return random.bounded(2) ? -0.0 : 0.0;
    }
}

QVariant randomValue(QRandomGenerator& random, int depth);

QVariantMap randomMap(QRandomGenerator& random, int depth)
{
    QVariantMap map;
    // Each map gets from zero to five entries.
    const int size = int(random.bounded(6));
    for (int i = 0; i < size; ++i)
        map.insert(randomString(random), randomValue(random, depth + 1));
    return map;
}

QVariant randomValue(QRandomGenerator& random, int depth)
{
    // From depth 3 on only leaf values are drawn, so nesting stops: randomMap(0) gives values at
    // depth 1, maps there give values at depth 2, maps there give depth 3, and depth 3 holds only
    // leaves.
    switch (random.bounded(depth < 3 ? 7 : 5)) {
    case 0:
        return randomString(random);
    case 1:
    case 2:
        return randomNumber(random);
    case 3:
        return bool(random.bounded(2));
    case 4:
        return QVariant();
    case 5:
        return randomMap(random, depth);
    default: {
        QVariantList list;
        const int size = int(random.bounded(4));
        for (int i = 0; i < size; ++i)
            list.append(randomValue(random, depth + 1));
        return list;
    }
    }
}

} // namespace

void TstJsonFastPath::randomMessagesBothWays()
{
    // A fixed seed, so a failure repeats with the same messages.
    QRandomGenerator random(20261212);
    int written = 0;
    int read = 0;
    const int rounds = 20000;
    for (int round = 0; round < rounds; ++round) {
        const QVariantMap map = randomMap(random, 0);
        const QByteArray expected = qtText(map);
        QString text;
        // A decline by the writer is acceptable; only the text it does write must match Qt's
        // bytes.
        if (writeIndentedJson(map, &text)) {
            ++written;
            if (text.toUtf8() != expected)
                QFAIL(qPrintable(
                    QStringLiteral("written differently:\n%1\n%2").arg(text, QString::fromUtf8(expected))));
        }
        const QString indented = QString::fromUtf8(expected);
        const QString compact =
            QString::fromUtf8(QJsonDocument::fromVariant(QVariant(map)).toJson(QJsonDocument::Compact));
        // Only indented reads are counted toward the read threshold; the compact and cut texts are
        // just compared.
        read += readBothWays(indented);
        readBothWays(compact);
        // Cut texts: whatever the direct path reads must still be what QJsonDocument reads.
        readBothWays(indented.left(int(random.bounded(indented.size() + 1))));
    }
    // The messages are mostly plain; most of them must really take the direct path both ways.
    QVERIFY2(written > rounds / 2, qPrintable(QString::number(written)));
    // With 20000 rounds, more than 10000 maps must be written directly and more than 5000 indented
    // texts read directly.
    QVERIFY2(read > rounds / 4, qPrintable(QString::number(read)));
}

QTEST_GUILESS_MAIN(TstJsonFastPath)
#include "tst_jsonfastpath.moc"
