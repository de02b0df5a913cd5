// Message text to map and back, the direct JSON path against QJsonDocument, and the registration
// text a client opens with.
#include "fuzzquiet.h"
#include "jsonfastpath.h"
#include "messageformat.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtMessages();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));

    const QVariantMap map = jsonTextToMap(text);
    // What we write reads back to a map that is written the same way again. (Not always to the
    // same map: JSON numbers are doubles, so a whole number past 2^53 comes back rounded, as
    // QJsonDocument rounds it.)
    const QString written = mapToJsonText(map);
    if (mapToJsonText(jsonTextToMap(written)) != written)
        std::abort();

    // The direct path reads and writes nothing QJsonDocument would not, and nothing differently.
    QVariantMap direct;
    if (readJsonObject(text, &direct)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        // CBOR tells an integer from a double of the same value, where QVariant's == does not.
        if (error.error != QJsonParseError::NoError ||
            QCborValue::fromVariant(document.toVariant()).toCbor() !=
                QCborValue::fromVariant(QVariant(direct)).toCbor())
            std::abort();
    }
    QString directText;
    if (writeIndentedJson(map, &directText) &&
        directText.toUtf8() != QJsonDocument::fromVariant(QVariant(map)).toJson())
        std::abort();

    QString name;
    int flag = -1;
    if (parseRegistrationText(text, &name, &flag)) {
        if (text.count('|') != 1 || registrationText(name, flag).section('|', 0, 0) != name)
            std::abort();
    }
    return 0;
}
