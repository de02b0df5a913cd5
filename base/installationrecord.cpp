/*
 * Converts the launcher's installation record to and from JSON, writes it whole with owner-only
 * permissions, and builds the host's message from it. fromJson accepts a record only when every
 * member has the right type and value and the outcome agrees with the exit code, system error and
 * failure present. toJson and hostMessage write the same names that fromJson reads, taken from the
 * same tables.
 */
#include "installationrecord.h"

#include "privatefolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// The one mapping between each Outcome and its JSON name, used in both directions. An Outcome left
// out of it gets an empty name from outcomeName, and fromJson refuses it.
const std::pair<InstallationRecord::Outcome, const char*> outcomeNames[] = {
    {InstallationRecord::Outcome::Installed, "installed"},
    {InstallationRecord::Outcome::InstallerFailed, "installerFailed"},
    {InstallationRecord::Outcome::Declined, "declined"},
    {InstallationRecord::Outcome::NotStarted, "notStarted"},
    {InstallationRecord::Outcome::PackageRefused, "packageRefused"},
};

// The only failure names fromJson accepts.
const char* const failureNames[] = {"badFormat", "missing", "accessDenied", "elevationRequired", "other"};

// A JSON number that is a whole number within `limit` either way.
std::optional<qint64> wholeNumber(const QJsonValue& value, double limit)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Refuses fractions and values beyond the limit. With 4294967295 as the limit, 3.5 and 5e9
    // fail while −1 passes.
    if (std::fabs(number) > limit || number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

} // namespace

QString InstallationRecord::outcomeName(Outcome outcome)
{
    for (const auto& entry : outcomeNames) {
        if (entry.first == outcome)
            return QString::fromLatin1(entry.second);
    }
    return QString();
}

QString InstallationRecord::path()
{
    const QString folder = privateFolderPath();
    // Empty when there is no private folder, so callers must check the result before using it.
    return folder.isEmpty() ? QString() : folder + "/lastInstallation.json";
}

QByteArray InstallationRecord::toJson() const
{
    QJsonObject object{{"outcome", outcomeName(outcome)},
                       {"version", version},
                       {"package", package},
                       {"sha256", sha256},
                       {"time", time.toUTC().toString(Qt::ISODateWithMs)},
                       {"detail", detail}};
    // Optional members are written only when set; fromJson demands each of them for exactly the
    // outcomes that carry it.
    if (exitCode)
        object.insert("exitCode", *exitCode);
    if (systemError)
        object.insert("systemError", double(*systemError));
    if (!failure.isEmpty())
        object.insert("failure", failure);
    return QJsonDocument(object).toJson();
}

std::optional<InstallationRecord> InstallationRecord::fromJson(const QByteArray& json, QString* problem)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Any parse error, and any top-level value that is an array or a scalar, gets the same
    // refusal.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *problem = QString("it is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    InstallationRecord record;
    const QString outcome = object.value("outcome").toString();
    bool known = false;
    // The loop does not stop at the first match; the names in the table are distinct, so at most
    // one entry matches.
    for (const auto& entry : outcomeNames) {
        if (outcome == QLatin1String(entry.second)) {
            record.outcome = entry.first;
            known = true;
        }
    }
    if (!known) {
        *problem = QString("its outcome \"%1\" is not one of the launcher's").arg(outcome);
        return std::nullopt;
    }
    // All five members must be present as text, even where one may be empty, such as "version".
    for (const char* member : {"version", "package", "sha256", "time", "detail"}) {
        if (!object.value(member).isString()) {
            *problem = QString("it has no text \"%1\"").arg(member);
            return std::nullopt;
        }
    }
    record.version = object.value("version").toString();
    record.package = object.value("package").toString();
    record.sha256 = object.value("sha256").toString();
    record.detail = object.value("detail").toString();
    // Only a time written with a trailing "Z" comes back with the UTC spec. A time with no offset,
    // or with "+02:00", fails the check below.
    record.time = QDateTime::fromString(object.value("time").toString(), Qt::ISODateWithMs);
    // Lower-case digits only: a digest written in upper case is refused.
    static const QRegularExpression sha256Form("^[0-9a-f]{64}$");
    if (record.package.isEmpty() || !sha256Form.match(record.sha256).hasMatch()) {
        *problem = QString("it names no package with its SHA-256");
        return std::nullopt;
    }
    if (!record.time.isValid() || record.time.timeSpec() != Qt::UTC) {
        *problem = QString("its time is not a time in UTC");
        return std::nullopt;
    }
    if (object.contains("exitCode")) {
        const std::optional<qint64> exitCode = wholeNumber(object.value("exitCode"), 4294967295.0);
        if (!exitCode) {
            *problem = QString("its exit code is not a whole number");
            return std::nullopt;
        }
        // Windows exit codes are unsigned 32-bit; Qt reports them as int.
        record.exitCode = int(quint32(*exitCode));
    }
    if (object.contains("systemError")) {
        record.systemError = wholeNumber(object.value("systemError"), 4294967295.0);
        if (!record.systemError) {
            *problem = QString("its system error is not a whole number");
            return std::nullopt;
        }
    }
    if (object.contains("failure")) {
        record.failure = object.value("failure").toString();
        if (!std::any_of(std::begin(failureNames), std::end(failureNames),
                         [&](const char* name) { return record.failure == QLatin1String(name); })) {
            *problem = QString("its failure \"%1\" is not one of the launcher's").arg(record.failure);
            return std::nullopt;
        }
    }
    // Installed needs exit code 0, InstallerFailed needs a non-zero one, and every other outcome
    // must have none.
    const bool ran = record.outcome == Outcome::Installed || record.outcome == Outcome::InstallerFailed;
    if (ran != bool(record.exitCode) || (record.outcome == Outcome::Installed && *record.exitCode != 0) ||
        (record.outcome == Outcome::InstallerFailed && *record.exitCode == 0)) {
        *problem = QString("its exit code does not fit its outcome");
        return std::nullopt;
    }
    // Declined needs a system error. A failure name must appear exactly when the outcome is
    // NotStarted, so a NotStarted record without "failure", or a PackageRefused record with one,
    // is refused.
    if ((record.outcome == Outcome::Declined && !record.systemError) ||
        (record.outcome == Outcome::NotStarted) == record.failure.isEmpty()) {
        *problem = QString("its failure does not fit its outcome");
        return std::nullopt;
    }
    return record;
}

bool InstallationRecord::write(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and renames it over the path only on commit().
    QSaveFile file(path);
    // Not written in place, even where the save file cannot rename: a half record must never be
    // what a reader finds.
    file.setDirectWriteFallback(false);
    const QByteArray json = toJson();
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QString("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // The owner's alone, whatever the umask: the reader refuses a record others could write.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // On a short write or a failed commit the temporary file is discarded and any earlier record
    // at the path stays as it was.
    if (file.write(json) != json.size() || !file.commit()) {
        *error = QString("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QVariantMap InstallationRecord::hostMessage() const
{
    QVariantMap message{{"code", "lastInstallation"},
                        {"outcome", outcomeName(outcome)},
                        {"version", version},
                        {"sha256", sha256},
                        {"time", time.toUTC().toString(Qt::ISODateWithMs)},
                        {"detail", detail}};
    if (exitCode)
        message.insert("exitCode", *exitCode);
    if (systemError)
        message.insert("systemError", *systemError);
    if (!failure.isEmpty())
        message.insert("failure", failure);
    return message;
}
