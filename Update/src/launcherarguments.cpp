#include "launcherarguments.h"

#include "messageformat.h"

namespace {
QString base64JsonText(const QVariantMap& map)
{
    return QString::fromLatin1(mapToJsonText(map).toUtf8().toBase64());
}
} // namespace

QStringList launcherArguments(const LauncherInputs& inputs)
{
    const QString package =
        inputs.requestedPackage.isEmpty() ? inputs.packageFoundEarlier : inputs.requestedPackage;
    return {package,
            inputs.exePath,
            base64JsonText(inputs.style),
            inputs.language,
            base64JsonText({{"exeFile", inputs.exePath}}),
            QString::number(inputs.installTimeout)};
}
