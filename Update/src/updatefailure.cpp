/*
 * Turns an UpdateFailure kind into what each audience sees: a short log name, the retry box's
 * headline and sentence, the step "Try Again" repeats, and the outcome word for the host.
 * downloadFailure goes the other way, sorting the download worker's reason text into Disk,
 * ServerError or Network. The functions share no state.
 */
#include "updatefailure.h"

#include <QDir>
#include <QObject>
#include <QRegularExpression>

// The trailing empty return is reached only for a value outside the enum.
QString failureKindName(UpdateFailure::Kind kind)
{
    switch (kind) {
    case UpdateFailure::Kind::Network:
        return "network";
    case UpdateFailure::Kind::ServerError:
        return "server error";
    case UpdateFailure::Kind::InvalidDescription:
        return "invalid description";
    case UpdateFailure::Kind::PackageRefused:
        return "package refused";
    case UpdateFailure::Kind::Disk:
        return "disk";
    case UpdateFailure::Kind::Busy:
        return "busy";
    case UpdateFailure::Kind::UnsafeFolder:
        return "unsafe folder";
    case UpdateFailure::Kind::InstallerNotStarted:
        return "installer not started";
    }
    return QString();
}

QString failureHeadline(UpdateFailure::Kind kind)
{
    // Only InstallerNotStarted has its own headline; every other kind shares the download one.
    if (kind == UpdateFailure::Kind::InstallerNotStarted)
        return QObject::tr("The installer could not be started.");
    return QObject::tr("Download failed!");
}

QString failureSentence(UpdateFailure::Kind kind)
{
    switch (kind) {
    case UpdateFailure::Kind::Network:
    case UpdateFailure::Kind::ServerError:
        return QObject::tr("Please make sure your network connection is working and try again.");
    case UpdateFailure::Kind::InvalidDescription:
        return QObject::tr("The update server did not describe the update completely.");
    case UpdateFailure::Kind::PackageRefused:
        return QObject::tr("The update package could not be verified.");
    case UpdateFailure::Kind::Disk:
        return QObject::tr("There is not enough free disk space.");
    case UpdateFailure::Kind::Busy:
        return QObject::tr("Another update of this product is already running.");
    case UpdateFailure::Kind::UnsafeFolder:
        // Passing UnsafeFolder with an empty place sends the call to the overload's folder branch,
        // so this does not recurse back here.
        return failureSentence(UpdateFailure{kind, QString(), QString()});
    case UpdateFailure::Kind::InstallerNotStarted:
        // The headline says it all; the package is kept for "Try Again".
        return QString();
    }
    return QString();
}

QString failureSentence(const UpdateFailure& failure)
{
    // Only UnsafeFolder uses `place`; every other kind gets the same sentence as the kind
    // overload.
    if (failure.kind != UpdateFailure::Kind::UnsafeFolder)
        return failureSentence(failure.kind);
    return QObject::tr("The update cannot be kept safely in %1: another user owns it or can change it.")
        .arg(QDir::toNativeSeparators(failure.place));
}

RetryAction retryActionFor(UpdateFailure::Kind kind)
{
    switch (kind) {
    case UpdateFailure::Kind::PackageRefused:
        return RetryAction::FreshDownload;
    case UpdateFailure::Kind::Busy:
    case UpdateFailure::Kind::UnsafeFolder:
        return RetryAction::Lock;
    case UpdateFailure::Kind::InstallerNotStarted:
        return RetryAction::HandOff;
    // Network, ServerError, InvalidDescription and Disk all resume the download.
    default:
        return RetryAction::Download;
    }
}

QString failureOutcome(UpdateFailure::Kind kind)
{
    switch (kind) {
    case UpdateFailure::Kind::InvalidDescription:
        return "checkFailed";
    case UpdateFailure::Kind::PackageRefused:
        return "packageRefused";
    // Every kind but these two, Busy and InstallerNotStarted included, is reported as
    // "downloadFailed".
    default:
        return "downloadFailed";
    }
}

UpdateFailure downloadFailure(const QString& reason)
{
    static const QRegularExpression disk(
        "^cannot (open|write|cut|replace|rename) |^not enough free space|no space|disk full",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression server("^(HEAD answered )?HTTP [0-9]{3}");
    // Disk is tested first, so "HTTP 507 disk full" counts as Disk. "HEAD answered HTTP 503" is
    // ServerError because that pattern is anchored and case-sensitive. "Connection refused" falls
    // through to Network.
    if (disk.match(reason).hasMatch())
        return {UpdateFailure::Kind::Disk, reason};
    if (server.match(reason).hasMatch())
        return {UpdateFailure::Kind::ServerError, reason};
    return {UpdateFailure::Kind::Network, reason};
}
