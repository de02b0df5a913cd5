#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One run at a time downloads and hands off a given package: a lock file sits beside it
// ("<package>.lock"), held from the start of the download to the end of the run.
class PackageLock : public QObject
{
    Q_OBJECT
public:
    explicit PackageLock(QObject* parent = nullptr);
    ~PackageLock() override;

    // Holds the package's lock for the rest of the run. False when another run holds it.
    bool lock(const QString& packagePath);
    bool holds(const QString& packagePath) const;
    void release();

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_lockedPackage;
};
