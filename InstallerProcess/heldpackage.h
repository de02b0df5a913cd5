#pragma once

#include "launcharguments.h"
#include "platform.h"

#include <QString>

// The package opened once, checked from that open file, and started from it: what is checked is
// what runs, whoever renames or rewrites the path in the meantime. On Windows nobody may write
// or delete the file while it is held; elsewhere the program is started through the very
// descriptor that was read.
class HeldPackage
{
public:
    HeldPackage() = default;
    HeldPackage(const HeldPackage&) = delete;
    HeldPackage& operator=(const HeldPackage&) = delete;
    ~HeldPackage();

    // Opens the package and checks it against `expected`. Returns why it must not run (not a
    // file of the user's own, open to others, or not the package the updater verified), or an
    // empty text when it may; it is then held until close().
    QString open(const QString& path, const PackageExpectation& expected);
    // The program to start: valid while the package is held.
    QString program() const { return m_program; }
    void close();

private:
    platform::FileHandle m_file = platform::kNoFile;
    QString m_program;
};
