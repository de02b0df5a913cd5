/*
 * Classifies why the package did not start and derives three views of it from the one kind: a
 * short name for the record, the launcher's exit code, and the record's outcome. fromWindowsError
 * keeps the raw code and maps the known codes to kinds. withoutCode serves failures that came with
 * text only, such as those from QProcess, and always yields Other. description() combines the
 * name, the code when there is one, and the system's text for the log.
 */
#include "startfailure.h"

#include "installationrunner.h"

StartFailure StartFailure::fromWindowsError(std::uint32_t code, const QString& systemText)
{
    StartFailure failure;
    failure.m_hasCode = true;
    failure.m_code = code;
    failure.m_systemText = systemText;
    // Any code not listed becomes Other, but it is still kept in m_code, so the record and log
    // show it.
    switch (code) {
    case 1223: // ERROR_CANCELLED
        failure.m_kind = Kind::Declined;
        break;
    case 193: // ERROR_BAD_EXE_FORMAT
        failure.m_kind = Kind::BadFormat;
        break;
    case 2: // ERROR_FILE_NOT_FOUND
    case 3: // ERROR_PATH_NOT_FOUND
        failure.m_kind = Kind::Missing;
        break;
    case 5: // ERROR_ACCESS_DENIED
        failure.m_kind = Kind::AccessDenied;
        break;
    case 740: // ERROR_ELEVATION_REQUIRED
        failure.m_kind = Kind::ElevationRequired;
        break;
    default:
        failure.m_kind = Kind::Other;
    }
    return failure;
}

StartFailure StartFailure::withoutCode(const QString& text)
{
    // Leaves m_hasCode false and m_kind at Other: name "other", exit code NotStarted, and no
    // systemError in the record.
    StartFailure failure;
    failure.m_systemText = text;
    return failure;
}

QString StartFailure::name() const
{
    switch (m_kind) {
    case Kind::Declined:
        return QStringLiteral("declined");
    case Kind::BadFormat:
        return QStringLiteral("badFormat");
    case Kind::Missing:
        return QStringLiteral("missing");
    case Kind::AccessDenied:
        return QStringLiteral("accessDenied");
    case Kind::ElevationRequired:
        return QStringLiteral("elevationRequired");
    case Kind::Other:
        break;
    }
    // Reached for Other, and for any value outside the enum.
    return QStringLiteral("other");
}

int StartFailure::exitCode() const
{
    switch (m_kind) {
    case Kind::Declined:
        return InstallationRunner::Declined;
    case Kind::BadFormat:
        return InstallationRunner::NotAProgram;
    case Kind::Missing:
        return InstallationRunner::PackageMissing;
    case Kind::AccessDenied:
        return InstallationRunner::AccessDenied;
    case Kind::ElevationRequired:
        return InstallationRunner::ElevationRequired;
    case Kind::Other:
        break;
    }
    return InstallationRunner::NotStarted;
}

InstallationRecord::Outcome StartFailure::outcome() const
{
    // Only a declined prompt gets its own outcome, and only NotStarted failures have their name
    // stored by the runner.
    return m_kind == Kind::Declined ? InstallationRecord::Outcome::Declined
                                    : InstallationRecord::Outcome::NotStarted;
}

QString StartFailure::description() const
{
    // For example "other: <text>" without a code, or "declined (Windows error 1223: <text>)" with
    // one.
    if (!m_hasCode)
        return QString("%1: %2").arg(name(), m_systemText);
    return QString("%1 (Windows error %2: %3)").arg(name()).arg(m_code).arg(m_systemText);
}
