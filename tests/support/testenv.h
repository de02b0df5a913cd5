#pragma once

#include <QString>
#include <QTemporaryDir>

// Gives the test process, and every process it starts, folders of its own: HOME, the XDG
// folders and TMPDIR point into one temporary directory that is removed at the end; the D-Bus
// session bus address points there too, where no bus runs. Construct
// it first in main() or initTestCase(), before anything reads those locations.
class TestEnvironment
{
public:
    TestEnvironment();
    QString root() const { return m_dir.path(); }
    QString home() const;
    QString cacheDir() const;
    QString configDir() const;
    QString tempDir() const;

private:
    QTemporaryDir m_dir;
};
