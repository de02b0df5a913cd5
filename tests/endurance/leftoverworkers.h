#pragma once

#include <QList>
#include <QString>

// Download workers that a test is answerable for, read from /proc: running (not zombie)
// DownLoadProcess.exe processes that descend from this test process, or whose environment names
// `marker` (the test's own folder, which its HOME and TMPDIR point into). A worker whose updater
// has died is no longer our descendant, but it still carries the environment it was started with.
QList<qint64> leftoverWorkers(const QString& marker);
