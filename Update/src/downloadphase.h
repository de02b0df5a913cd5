#pragma once

#include "messagetipbase.h"

#include <QObject>
#include <QString>
#include <QVariantHash>

#include <functional>

class PackageCheck;
class PackageLock;
class UpdateManager;

// What follows the user's "Update": the package already in the temporary folder is used when it
// passes the check; otherwise it is downloaded with the progress box on screen, verified when
// complete, and a failure of either offers a retry. Cancelling stops the worker and removes this
// run's files before quitting.
class DownloadPhase : public QObject
{
    Q_OBJECT
public:
    // True once the run is ending: nothing more is offered then.
    using RunEnding = std::function<bool()>;

    DownloadPhase(UpdateManager& updateManager, PackageLock& lock, PackageCheck& check, RunEnding runEnding,
                  int cancelQuitMs, QObject* parent = nullptr);

    // The user accepted the update this description offers.
    void begin(const QVariantHash& description);
    // Offers to download the current package again, after a failure elsewhere.
    void offerRetry();

signals:
    // A valid package was already present at `path`: nothing is downloaded.
    void packageFound(const QString& path);
    // The downloaded package passed every check.
    void packageDownloaded();
    // The user gave up the download; the run quits shortly.
    void cancelled();

private:
    void useOrDownloadPackage(const QVariantHash& description);
    void showDownloadMessageBox(const QVariantHash& description);
    void startDownload();
    void onDownloadProgress(QString timeRemaining, double progress, QString installerFile);
    void onDownloadFailed(const QString& reason);
    void verifyDownloadedPackage();
    void onProgressBoxButton(MessageTipBase::ButtonType type);
    void onShowReDownloadBox(const QVariantHash& description);
    void onReDownloadBoxButton(MessageTipBase::ButtonType type);
    void stopAndRemovePackageLater(const QVariantHash& description);
    bool refuseUnsafePackageName(const QVariantHash& description);
    QString getInstallPackagePath(const QVariantHash& description);

    UpdateManager& m_updateManager;
    PackageLock& m_lock;
    PackageCheck& m_check;
    RunEnding m_runEnding;
    int m_cancelQuitMs;
};
