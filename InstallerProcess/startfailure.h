#pragma once

#include "installationrecord.h"

#include <QString>

#include <cstdint>

// Why the system did not start the package, named from the system's code, and what the launcher
// does with each: its own exit code and what its record tells the next updater.
class StartFailure
{
public:
    enum class Kind
    {
        Declined,          // the user said no to the consent prompt (ERROR_CANCELLED, 1223)
        BadFormat,         // the file is not a program (ERROR_BAD_EXE_FORMAT, 193)
        Missing,           // the file or its folder is not there (2, 3)
        AccessDenied,      // the system refused to open or run it (ERROR_ACCESS_DENIED, 5)
        ElevationRequired, // started without the consent prompt (ERROR_ELEVATION_REQUIRED, 740)
        Other              // any other code, or none
    };

    // The failure a Windows error code names; `code` is kept for the log and the record.
    static StartFailure fromWindowsError(std::uint32_t code, const QString& systemText);
    // A start that failed where the system gave no code (QProcess elsewhere): Other.
    static StartFailure withoutCode(const QString& text);

    Kind kind() const { return m_kind; }
    // "declined", "badFormat", "missing", "accessDenied", "elevationRequired", "other".
    QString name() const;
    // The launcher's exit code for this failure, one of its own for each kind.
    int exitCode() const;
    // The record's outcome: Declined for a declined prompt, NotStarted for every other kind.
    InstallationRecord::Outcome outcome() const;
    bool hasCode() const { return m_hasCode; }
    std::uint32_t code() const { return m_code; }
    QString systemText() const { return m_systemText; }
    // For the log: the name, the code and the system's text.
    QString description() const;

private:
    Kind m_kind = Kind::Other;
    bool m_hasCode = false;
    std::uint32_t m_code = 0;
    QString m_systemText;
};
