#pragma once

#include "installationrecord.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A record older than this is not told: whatever it reports is no news to anyone.
constexpr int lastInstallationMaxAgeDays = 30;

// Takes the launcher's record at `path` (InstallationRecord::path()): read once and removed,
// whatever it holds. Returns it when it can be believed: a file of the user's own that nobody
// else can write, in a folder of the same kind, well formed, and written less than 30 days before
// `now`. Anything else is logged with the reason and removed, never believed.
std::optional<InstallationRecord> takeLastInstallation(const QString& path, const QDateTime& now);
