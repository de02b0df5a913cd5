#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

// How the launcher's run with a package ended, as the launcher leaves it in the private folder
// for the next run of the updater, which tells the host ("lastInstallation") and removes it. One
// small JSON object:
//   "outcome"     installed | installerFailed | declined | notStarted | packageRefused
//   "version"     the package's version, as the update description gave it (may be empty)
//   "package"     the package's path
//   "sha256"      the package's SHA-256, 64 lower-case hexadecimal digits
//   "time"        when the run ended, ISO 8601 in UTC
//   "exitCode"    the installer's exit code (installed, installerFailed)
//   "systemError" the system's code for a start that failed (declined, notStarted; absent where
//                 the system gave none)
//   "failure"     the name of that failure (notStarted): badFormat, missing, accessDenied,
//                 elevationRequired or other
//   "detail"      a text for the log
class InstallationRecord
{
public:
    enum class Outcome
    {
        Installed,
        InstallerFailed,
        Declined,
        NotStarted,
        PackageRefused
    };

    Outcome outcome = Outcome::Installed;
    QString version;
    QString package;
    QString sha256;
    QDateTime time;
    std::optional<int> exitCode;
    std::optional<qint64> systemError;
    QString failure;
    QString detail;

    static QString outcomeName(Outcome outcome);

    // Where the launcher leaves it: "lastInstallation.json" in the private folder.
    static QString path();

    QByteArray toJson() const;
    // The record in `json`, or nullopt with `problem` saying what is wrong: not an object, an
    // unknown outcome, a member missing or of the wrong type for its outcome.
    static std::optional<InstallationRecord> fromJson(const QByteArray& json, QString* problem);

    // Writes the record whole: under a name of its own first, then renamed over `path`, so that a
    // reader never meets half a record. False, with `error` saying why, when it cannot.
    bool write(const QString& path, QString* error) const;

    // The host's message: {"code": "lastInstallation"} with the record's members.
    QVariantMap hostMessage() const;
};
