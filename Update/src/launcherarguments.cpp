#include "launcherarguments.h"

#include "messageformat.h"
#include "verifiedpackage.h"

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

QString packageCheckArgument(const VerifiedPackage& package)
{
    return base64JsonText({{"sha256", QString::fromLatin1(package.sha256.toHex())},
                           {"md5", package.md5},
                           {"size", package.size}});
}
