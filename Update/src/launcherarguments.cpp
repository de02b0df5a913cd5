/*
 * Builds the text arguments the installer launcher is started with. Each map is written as JSON
 * and then Base64, so it travels as a single argument of plain letters, and the description's
 * installer arguments are taken only in their exact form.
 */
#include "launcherarguments.h"

#include "messageformat.h"
#include "verifiedpackage.h"

namespace {
QString base64JsonText(const QVariantMap& map)
{
    // Base64 output holds only ASCII letters, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(mapToJsonText(map).toUtf8().toBase64());
}
} // namespace

QStringList launcherArguments(const LauncherInputs& inputs)
{
    // An empty requested package falls back to the one found earlier. When both are empty, the
    // first argument is an empty text.
    const QString package =
        inputs.requestedPackage.isEmpty() ? inputs.packageFoundEarlier : inputs.requestedPackage;
    return {package,
            inputs.exePath,
            base64JsonText(inputs.style),
            inputs.language,
            base64JsonText({{"exeFile", inputs.exePath}}),
            QString::number(inputs.installTimeout)};
}

QString packageCheckArgument(const VerifiedPackage& package, const QStringList& installerArguments,
                             const QString& version)
{
    QVariantMap check{{"sha256", QString::fromLatin1(package.sha256.toHex())},
                      {"md5", package.md5},
                      {"size", package.size}};
    if (!installerArguments.isEmpty())
        check.insert("installerArguments", installerArguments);
    if (!version.isEmpty())
        check.insert("version", version);
    return base64JsonText(check);
}

QStringList installerArgumentsOf(const QVariantHash& description)
{
    const QVariant value = description.value("InstallerArguments");
    // Anything but a list gives no arguments, and so does a list with a single non-text member,
    // rather than a partial list; an empty list gives none too.
    if (value.userType() != QMetaType::QVariantList)
        return {};
    QStringList arguments;
    for (const QVariant& argument : value.toList()) {
        if (argument.userType() != QMetaType::QString)
            return {};
        arguments.append(argument.toString());
    }
    return arguments;
}
