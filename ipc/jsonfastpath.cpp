/*
 * Writes a QVariantMap as JSON text indented four spaces per level, and reads JSON object text
 * back into a QVariantMap, each returning false rather than a result for anything outside the
 * narrow subset it handles. The writer is a set of recursive append helpers: appendValue
 * dispatches on the stored type to appendMap, appendList, appendString and the number helpers, all
 * appending to one growing QString. The reader is a recursive-descent class that walks raw QChar
 * pointers over the caller's text, with a nesting limit and no state kept between calls.
 */
#include "jsonfastpath.h"

#include <QByteArray>
#include <QLocale>
#include <QStringRef>

#include <cmath>

namespace {

// Whole numbers beyond this are written by QJsonDocument in a rounded form of its own; they go
// the QJsonDocument way.
constexpr double kLargestExactWhole = 9007199254740992.0; // 2^53

// Deeper documents than any message of ours go the QJsonDocument way.
constexpr int kMaxReadDepth = 64;

// Grows the text by four spaces per level, so level 2 adds eight spaces.
void appendIndent(QString& text, int level)
{
    text.resize(text.size() + 4 * level, QLatin1Char(' '));
}

bool appendString(QString& text, const QString& value)
{
    static const char hexDigits[] = "0123456789abcdef";
    text.append(QLatin1Char('"'));
    for (const QChar c : value) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u != '"' && u != '\\') {
            if (c.isSurrogate())
                return false;
            text.append(c);
            continue;
        }
        switch (u) {
        case '"':
            text.append(QLatin1String("\\\""));
            break;
        case '\\':
            text.append(QLatin1String("\\\\"));
            break;
        case '\b':
            text.append(QLatin1String("\\b"));
            break;
        case '\f':
            text.append(QLatin1String("\\f"));
            break;
        case '\n':
            text.append(QLatin1String("\\n"));
            break;
        case '\r':
            text.append(QLatin1String("\\r"));
            break;
        case '\t':
            text.append(QLatin1String("\\t"));
            break;
        default:
            text.append(QLatin1String("\\u00"));
            text.append(QLatin1Char(hexDigits[u >> 4]));
            text.append(QLatin1Char(hexDigits[u & 0xf]));
        }
    }
    text.append(QLatin1Char('"'));
    return true;
}

// Whole values up to 2^53 in magnitude are printed through a qlonglong conversion, so 3.0 becomes
// "3"; 1e16 exceeds the bound and fails the write.
bool appendWhole(QString& text, double value)
{
    if (std::fabs(value) > kLargestExactWhole)
        return false;
    // -0 is written as 0.
    text.append(QString::number(static_cast<qlonglong>(value)));
    return true;
}

// NaN and the infinities fail. A whole value such as 2.0 takes the integer form, and any other
// value uses the shortest 'g' form that reads back to the same double, so 0.1 is written "0.1".
bool appendDouble(QString& text, double value)
{
    if (!std::isfinite(value))
        return false;
    if (value == std::floor(value))
        return appendWhole(text, value);
    text.append(QLatin1String(QByteArray::number(value, 'g', QLocale::FloatingPointShortest)));
    return true;
}

bool appendValue(QString& text, const QVariant& value, int level);

// previousKey points at the previous key of the const map. It serves as the duplicate check, which
// works because QMap iterates in key order so equal keys sit side by side. It also marks that a
// comma is due before the next entry. An empty map at level 1 is written as "{\n    }".
bool appendMap(QString& text, const QVariantMap& map, int level)
{
    text.append(QLatin1String("{\n"));
    const QString* previousKey = nullptr;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A map filled with insertMulti holds one key twice; QJsonDocument keeps one of them.
        if (previousKey && *previousKey == it.key())
            return false;
        if (previousKey)
            text.append(QLatin1String(",\n"));
        previousKey = &it.key();
        appendIndent(text, level + 1);
        if (!appendString(text, it.key()))
            return false;
        text.append(QLatin1String(": "));
        if (!appendValue(text, it.value(), level + 1))
            return false;
    }
    if (previousKey)
        text.append(QLatin1Char('\n'));
    appendIndent(text, level);
    text.append(QLatin1Char('}'));
    return true;
}

// Uses the same layout as appendMap; an empty list at level 0 is written as "[\n]".
bool appendList(QString& text, const QVariantList& list, int level)
{
    text.append(QLatin1String("[\n"));
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0)
            text.append(QLatin1String(",\n"));
        appendIndent(text, level + 1);
        if (!appendValue(text, list.at(i), level + 1))
            return false;
    }
    if (!list.isEmpty())
        text.append(QLatin1Char('\n'));
    appendIndent(text, level);
    text.append(QLatin1Char(']'));
    return true;
}

// Int and UInt always fit and are printed directly. 64-bit integers go through double and the 2^53
// bound, so a qulonglong of 2^60 makes the whole write fail. Any type not listed, for example a
// QByteArray, fails instead of being converted.
bool appendValue(QString& text, const QVariant& value, int level)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        text.append(QLatin1String("null"));
        return true;
    case QMetaType::Bool:
        text.append(value.toBool() ? QLatin1String("true") : QLatin1String("false"));
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
        text.append(QString::number(value.toLongLong()));
        return true;
    case QMetaType::LongLong:
        return appendWhole(text, static_cast<double>(value.toLongLong()));
    case QMetaType::ULongLong:
        return appendWhole(text, static_cast<double>(value.toULongLong()));
    case QMetaType::Double:
        return appendDouble(text, value.toDouble());
    case QMetaType::QString:
        return appendString(text, *static_cast<const QString*>(value.constData()));
    case QMetaType::QVariantMap:
        return appendMap(text, *static_cast<const QVariantMap*>(value.constData()), level);
    case QMetaType::QVariantList:
        return appendList(text, *static_cast<const QVariantList*>(value.constData()), level);
    default:
        return false;
    }
}

// A recursive-descent reader over the UTF-16 text for the plain JSON our peers write.
class Reader
{
public:
    // Holds a reference to the text and pointers into its buffer, so the text must outlive the
    // Reader.
    explicit Reader(const QString& text) : m_text(text), m_pos(text.constData()), m_end(m_pos + text.size())
    {
    }

    // The top level must be an object. Only whitespace may follow it, so "{} x" is refused.
    bool readDocument(QVariantMap* map)
    {
        skipSpace();
        if (!readObject(map, 0))
            return false;
        skipSpace();
        return m_pos == m_end;
    }

private:
    // Skips only the four JSON whitespace characters; other spacing characters are left to fail
    // whatever reads next.
    void skipSpace()
    {
        while (m_pos != m_end && (*m_pos == QLatin1Char(' ') || *m_pos == QLatin1Char('\n') ||
                                  *m_pos == QLatin1Char('\r') || *m_pos == QLatin1Char('\t')))
            ++m_pos;
    }

    // On a mismatch the position stays where it was.
    bool take(char c)
    {
        if (m_pos == m_end || *m_pos != QLatin1Char(c))
            return false;
        ++m_pos;
        return true;
    }

    // A partial match such as "tru" consumes characters before failing. That does no harm, because
    // any failure abandons the whole read.
    bool takeWord(const char* word)
    {
        for (; *word; ++word) {
            if (!take(*word))
                return false;
        }
        return true;
    }

    // depth starts at 0 for the top object, and readValue adds one per nested container, so
    // nesting past 64 is refused. Entries go straight into *map, so a failed read leaves the
    // entries read so far in it.
    bool readObject(QVariantMap* map, int depth)
    {
        if (depth > kMaxReadDepth || !take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            QString key;
            if (!readString(&key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            QVariant value;
            if (!readValue(&value, depth))
                return false;
            // A key held twice is resolved by QJsonDocument's own rule.
            if (map->contains(key))
                return false;
            map->insert(key, value);
            skipSpace();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

    // Uses the same depth rule as readObject; values are appended in order as they are read.
    bool readList(QVariantList* list, int depth)
    {
        if (depth > kMaxReadDepth || !take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        for (;;) {
            QVariant value;
            if (!readValue(&value, depth))
                return false;
            list->append(value);
            skipSpace();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
            skipSpace();
        }
    }

    // The case is chosen by the first character. Anything not listed is tried as a number, so a
    // stray character fails in readNumber.
    bool readValue(QVariant* value, int depth)
    {
        if (m_pos == m_end)
            return false;
        switch (m_pos->unicode()) {
        case '"': {
            QString text;
            if (!readString(&text))
                return false;
            *value = text;
            return true;
        }
        case '{': {
            QVariantMap map;
            if (!readObject(&map, depth + 1))
                return false;
            *value = map;
            return true;
        }
        case '[': {
            QVariantList list;
            if (!readList(&list, depth + 1))
                return false;
            *value = list;
            return true;
        }
        case 't':
            *value = true;
            return takeWord("true");
        case 'f':
            *value = false;
            return takeWord("false");
        case 'n':
            *value = QVariant::fromValue(nullptr);
            return takeWord("null");
        default:
            return readNumber(value);
        }
    }

    bool readString(QString* text)
    {
        if (!take('"'))
            return false;
        const QChar* start = m_pos;
        // The common string has no escape: one copy of the whole run.
        while (m_pos != m_end && *m_pos != QLatin1Char('"') && *m_pos != QLatin1Char('\\') &&
               m_pos->unicode() >= 0x20 && !m_pos->isSurrogate())
            ++m_pos;
        *text = QString(start, int(m_pos - start));
        while (m_pos != m_end) {
            const QChar c = *m_pos++;
            if (c == QLatin1Char('"'))
                return true;
            if (c.unicode() < 0x20 || c.isSurrogate())
                return false;
            if (c != QLatin1Char('\\')) {
                text->append(c);
                continue;
            }
            if (m_pos == m_end)
                return false;
            switch (m_pos++->unicode()) {
            case '"':
                text->append(QLatin1Char('"'));
                break;
            case '\\':
                text->append(QLatin1Char('\\'));
                break;
            case '/':
                text->append(QLatin1Char('/'));
                break;
            case 'b':
                text->append(QLatin1Char('\b'));
                break;
            case 'f':
                text->append(QLatin1Char('\f'));
                break;
            case 'n':
                text->append(QLatin1Char('\n'));
                break;
            case 'r':
                text->append(QLatin1Char('\r'));
                break;
            case 't':
                text->append(QLatin1Char('\t'));
                break;
            default:
                return false;
            }
        }
        return false;
    }

    static bool isDigit(const QChar* c) { return c->unicode() >= '0' && c->unicode() <= '9'; }

    // A lone "-" or "01" fails on the digit rule, while "0" and "-0" are accepted. An exponent
    // always fails, whether or not a fraction came first.
    bool readNumber(QVariant* value)
    {
        const QChar* start = m_pos;
        take('-');
        const QChar* digits = m_pos;
        while (m_pos != m_end && isDigit(m_pos))
            ++m_pos;
        const int wholeDigits = int(m_pos - digits);
        // No digits, or a leading zero before more digits, is left to QJsonDocument's verdict.
        if (wholeDigits == 0 || (wholeDigits > 1 && *digits == QLatin1Char('0')))
            return false;
        bool fraction = false;
        if (take('.')) {
            const QChar* fractionDigits = m_pos;
            while (m_pos != m_end && isDigit(m_pos))
                ++m_pos;
            if (m_pos == fractionDigits)
                return false;
            fraction = true;
        }
        if (m_pos != m_end && (*m_pos == QLatin1Char('e') || *m_pos == QLatin1Char('E')))
            return false;
        // The slice starts at start, so a leading minus sign is part of the converted text.
        const QStringRef number = m_text.midRef(int(start - m_text.constData()), int(m_pos - start));
        if (!fraction) {
            // Fifteen digits reach at most 999,999,999,999,999, which is below 2^53 and so always
            // exact; a sixteen-digit integer fails.
            if (wholeDigits > 15)
                return false;
            *value = number.toLongLong();
            return true;
        }
        bool ok = false;
        const double d = number.toDouble(&ok);
        if (!ok)
            return false;
        // QJsonDocument keeps a number with a whole value as an integer, whatever its notation.
        if (d == std::floor(d)) {
            if (std::fabs(d) > kLargestExactWhole)
                return false;
            *value = static_cast<qlonglong>(d);
            return true;
        }
        *value = d;
        return true;
    }

    const QString& m_text;
    const QChar* m_pos;
    const QChar* m_end;
};

} // namespace

// On failure *text keeps whatever was appended before the refusal. On success the text ends with a
// newline after the closing brace.
bool writeIndentedJson(const QVariantMap& map, QString* text)
{
    text->clear();
    text->reserve(256);
    if (!appendMap(*text, map, 0))
        return false;
    text->append(QLatin1Char('\n'));
    return true;
}

// The map is cleared first. On failure it may still hold the entries read before the refusal.
bool readJsonObject(const QString& text, QVariantMap* map)
{
    map->clear();
    return Reader(text).readDocument(map);
}
