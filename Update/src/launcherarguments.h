#pragma once

#include <QString>
#include <QStringList>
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
};

// The launcher's six arguments, in order: the package, the product's executable, Base64 of the
// style map as JSON, the language, Base64 of {"exeFile": product's executable} as JSON, and the
// time-out in ms as decimal text. The JSON is the indented form every peer of ours writes.
QStringList launcherArguments(const LauncherInputs& inputs);

// The launcher's seventh argument: Base64 of the JSON object {"sha256", "md5", "size"} of the
// verified package (digests as lower-case hexadecimal, size in bytes). The launcher checks the
// package against it from the very file it starts; later members may join it.
QString packageCheckArgument(const VerifiedPackage& package);
