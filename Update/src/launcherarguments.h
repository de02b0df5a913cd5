#pragma once

#include <QString>
#include <QStringList>
#include <QVariantHash>
#include <QVariantMap>

struct VerifiedPackage;

// What the installer launcher is started with.
struct LauncherInputs
{
    // The package the completion flow asks to install; may be empty.
    QString requestedPackage;
    // The valid package found before any download, installed when none is asked for.
    QString packageFoundEarlier;
    // The host product's executable, started again once the package has run.
    QString exePath;
    // The style map of the dialogs, as the host set it.
    QVariantMap style;
    QString language;
    int installTimeout = 65000;
    // The description's "InstallerArguments": passed to the installer as they are, one argument
    // each.
    QStringList installerArguments;
    // The package's version from the description, for the launcher's record of the run.
    QString packageVersion;
};

// The launcher's six arguments, in order: the package, the product's executable, Base64 of the
// style map as JSON, the language, Base64 of {"exeFile": product's executable} as JSON, and the
// time-out in ms as decimal text. The JSON is the indented form every peer of ours writes.
QStringList launcherArguments(const LauncherInputs& inputs);

// The launcher's seventh argument: Base64 of the JSON object {"sha256", "md5", "size"} of the
// verified package (digests as lower-case hexadecimal, size in bytes), with
// "installerArguments" (an array of texts) when there are any and "version" when it is known. The
// launcher checks the package against it from the very file it starts, starts that file with
// those arguments, and names the version in the record of its run.
QString packageCheckArgument(const VerifiedPackage& package, const QStringList& installerArguments = {},
                             const QString& version = QString());

// The description's "InstallerArguments" when it is an array of texts; anything else gives none
// (a signed description has been held to that form already, an unsigned one is not).
QStringList installerArgumentsOf(const QVariantHash& description);
