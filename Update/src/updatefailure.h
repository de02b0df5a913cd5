#pragma once

#include <QMetaType>
#include <QString>

// Why a step of the run failed. Each kind has its own sentence for the user, its own "Try Again"
// and its own outcome for the host; the detail is for the log.
struct UpdateFailure
{
    enum class Kind
    {
        Network,            // no connection, a time-out, TLS
        ServerError,        // the server answered with an error status
        InvalidDescription, // the reply offers an update it does not describe
        PackageRefused,     // the package does not match its digest or signature
        Disk,               // the package cannot be written, or the disk is full
        Busy,               // another run holds the package
        UnsafeFolder,       // the folder for the package can be changed by another user
        InstallerNotStarted // the launcher could not be prepared or started
    };

    Kind kind = Kind::Network;
    QString detail;
    // The folder at fault, for the kinds whose sentence names it.
    QString place = QString();
};
Q_DECLARE_METATYPE(UpdateFailure)

// What "Try Again" in the retry box repeats after a failure of this kind.
enum class RetryAction
{
    Download,      // the download, resumed from what is already on disk
    FreshDownload, // a download from byte 0, the refused package gone
    Lock,          // taking the package's lock, then the download
    HandOff        // the hand-off, with the package that was verified
};

// A short name of the kind for the log ("network", "package refused", ...).
QString failureKindName(UpdateFailure::Kind kind);

// The retry box's headline and second line for a failure after the offer.
QString failureHeadline(UpdateFailure::Kind kind);
QString failureSentence(UpdateFailure::Kind kind);
// The same, with the folder at fault filled in where the sentence names one.
QString failureSentence(const UpdateFailure& failure);

RetryAction retryActionFor(UpdateFailure::Kind kind);

// The "outcome" the host is told when the run ends on this failure.
QString failureOutcome(UpdateFailure::Kind kind);

// The download worker reports why it stopped as text. Its failures to open, write, cut or rename
// the file are the disk's; an HTTP status is the server's; anything else is the network's.
UpdateFailure downloadFailure(const QString& reason);
