// Message text to map and back, and the registration text a client opens with.
#include "fuzzquiet.h"
#include "messageformat.h"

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

    QString name;
    int flag = -1;
    if (parseRegistrationText(text, &name, &flag)) {
        if (text.count('|') != 1 || registrationText(name, flag).section('|', 0, 0) != name)
            std::abort();
    }
    return 0;
}
