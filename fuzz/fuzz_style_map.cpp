// A host's "setStyle" message: the style map is stored and its colours expanded into gradients.
#include "fuzzquiet.h"
#include "globalstyle.h"
#include "messageformat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtMessages();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QVariantMap message = jsonTextToMap(text);
    GlobalStyle* style = GlobalStyle::instance();
    style->setVariants(message.value("style").toMap());
    style->splitGradientColors();
    style->setVariant("font", message.value("font").toString());
    const QVariantMap variants = style->getVariants();
    // Every colour key has its three companions after the expansion.
    for (auto it = variants.cbegin(); it != variants.cend(); ++it) {
        if (it.key().contains(QStringLiteral("颜色")) && !it.key().contains('_') &&
            !variants.contains(it.key() + "_orientation"))
            std::abort();
    }
    return 0;
}
