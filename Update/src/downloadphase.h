#pragma once

#include "messagetipbase.h"
#include "updatefailure.h"
#include "verifiedpackage.h"

#include <QObject>
#include <QString>
#include <QVariantHash>

#include <functional>
#include <memory>

class PackageCheck;
class PackageLock;
class ProgressBox;
class UpdateManager;

// The one owner of getting the package: uses the one already in the temporary folder when it
// passes the check; otherwise takes the package's lock, has it downloaded with the progress box
// on screen, and verifies it when complete. It reports a verified package, or a typed failure;
// what follows is the controller's to decide.
class DownloadPhase : public QObject
{
    Q_OBJECT
public:
    // True once the run is ending: nothing more is reported then.
    using RunEnding = std::function<bool()>;

    DownloadPhase(UpdateManager& updateManager, PackageLock& lock, PackageCheck& check, RunEnding runEnding,
                  int cancelQuitMs, QObject* parent = nullptr);
    ~DownloadPhase() override;

    // The user accepted the update this description offers: a package already present that
    // passes the check is used, otherwise it is downloaded.
    void begin(const QVariantHash& description);
    // Downloads the current description's package again, resuming what is on disk; `fresh`
    // removes the package and its partial file first.
    void download(bool fresh);
    // Stops the worker and, a moment later once it has let go of them, removes this run's
    // files and reports abandoned().
    void abandon();

    const QVariantHash& description() const { return m_description; }

    // What the launcher's copy will take on the disk of the given folder, counted with the
    // package before a download begins: a package that fits alone would end in a hand-off that
    // cannot copy the launcher.
    using LauncherCopyBytes = std::function<qint64(const QString& folder)>;
    void setLauncherCopyBytes(LauncherCopyBytes bytes) { m_launcherCopyBytes = std::move(bytes); }

signals:
    // The package as verified: the hand-off starts this and nothing else. `foundEarlier` when
    // it was already in the temporary folder and nothing was downloaded.
    void packageReady(const VerifiedPackage& package, bool foundEarlier);
    // The complete download is being verified.
    void verifying();
    // The downloaded package was refused, and is being fetched again from the next address.
    void downloadingAgain();
    void failed(const UpdateFailure& failure);
    // "Cancel" in the progress box.
    void cancelRequested();
    // The files of an abandoned download are gone.
    void abandoned();
    // The progress box's document could not be loaded.
    void uiFailed(const QString& errors);

private:
    void useOrDownloadPackage();
    void startDownload();
    void onDownloadProgress(const QString& timeRemaining, double progress);
    void onDownloadFinished(const QString& path);
    void onDownloadFailed(const UpdateFailure& failure);
    void verifyDownloadedPackage();
    void onProgressBoxButton(MessageTipBase::ButtonType type);
    void fail(const UpdateFailure& failure);
    void removePackageFiles();
    bool refuseUnsafePackageName();
    bool refuseWhatDoesNotFit(const QString& path);
    QString getInstallPackagePath(const QVariantHash& description);

    UpdateManager& m_updateManager;
    PackageLock& m_lock;
    PackageCheck& m_check;
    RunEnding m_runEnding;
    int m_cancelQuitMs;
    LauncherCopyBytes m_launcherCopyBytes;
    // The description of the package being fetched; begin() sets it, every retry reuses it.
    QVariantHash m_description;
    // Made on the first download and reused by every later one of the run.
    std::unique_ptr<ProgressBox> m_progressBox;
};
