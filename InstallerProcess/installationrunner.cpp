#include "installationrunner.h"

#include "platform.h"
#include "scopetrace.h"
#include "startfailure.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <string>
#include <vector>

InstallationRunner::InstallationRunner(const LaunchArguments& arguments, QObject* parent)
    : QObject(parent), m_arguments(arguments), m_recordPath(InstallationRecord::path())
{
    m_record.version = arguments.packageVersion();
    m_record.package = arguments.packagePath();
    m_record.sha256 = QString::fromLatin1(arguments.expectation().sha256.toHex());
    m_pollTimer.setInterval(pollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &InstallationRunner::pollProduct);
    connect(&m_package, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &InstallationRunner::onPackageFinished);
    connect(&m_package, &QProcess::errorOccurred, this, &InstallationRunner::onPackageError);
    // Once the package runs, the system holds its file itself; ours is let go so that no later
    // program inherits it.
    connect(&m_package, &QProcess::started, this, [this] { m_heldPackage.close(); });
}

void InstallationRunner::start()
{
    ScopeTrace trace("InstallationRunner::start");
    m_waited.start();
    if (m_arguments.productPath().isEmpty()) {
        qDebug() << "no product executable given, nothing to wait for";
        runPackage();
        return;
    }
    qDebug().noquote() << "waiting for the product to close:" << m_arguments.productPath() << "time-out"
                       << m_arguments.timeoutMs() << "ms";
    m_pollTimer.start();
    pollProduct();
}

void InstallationRunner::pollProduct()
{
    if (!m_pollTimer.isActive())
        return;
    const bool running = platform::isExecutableRunning(m_arguments.productPath().toStdString());
    if (running && m_waited.elapsed() < m_arguments.timeoutMs())
        return;
    m_pollTimer.stop();
    if (running)
        qDebug() << "the product is still running after" << m_waited.elapsed()
                 << "ms; installing all the same";
    else
        qDebug() << "the product is closed after" << m_waited.elapsed() << "ms";
    runPackage();
}

void InstallationRunner::runPackage()
{
    ScopeTrace trace("InstallationRunner::runPackage");
    const QString package = m_arguments.packagePath();
    // Checked here, just before it starts, from the file that is started: the wait for the
    // product leaves plenty of time for someone to change what lies at the path.
    const QString refusal = m_heldPackage.open(package, m_arguments.expectation());
    if (!refusal.isEmpty()) {
        qDebug().noquote() << "package refused, not started:" << package << refusal;
        restartProduct();
        finish(PackageRefused, InstallationRecord::Outcome::PackageRefused, refusal);
        return;
    }
    qDebug().noquote() << "running the package" << package << "with"
                       << m_arguments.installerArguments().size() << "arguments";
#ifdef Q_OS_WIN
    runThroughShell();
#else
    m_package.setWorkingDirectory(QFileInfo(package).absolutePath());
    m_package.setProcessChannelMode(QProcess::ForwardedChannels);
    // Each argument goes to the package as one, with no shell to read it.
    m_package.start(m_heldPackage.program(), m_arguments.installerArguments());
#endif
}

#ifdef Q_OS_WIN
// Through the shell rather than CreateProcess: an installer whose manifest asks for administrator
// rights then gets the consent prompt instead of failing with ERROR_ELEVATION_REQUIRED. The
// launcher has nothing else to do while the installer runs, so it waits for it here.
void InstallationRunner::runThroughShell()
{
    std::vector<std::string> arguments;
    for (const QString& argument : m_arguments.installerArguments())
        arguments.push_back(argument.toStdString());
    platform::ShellStart start;
    const bool started = platform::startThroughShell(
        m_heldPackage.program().toStdString(), arguments,
        QFileInfo(m_arguments.packagePath()).absolutePath().toStdString(), &start);
    // Held until the system has the program open itself, so that nobody changed it before.
    m_heldPackage.close();
    if (!started) {
        failStart(
            StartFailure::fromWindowsError(start.systemError, QString::fromStdString(start.systemText)));
        return;
    }
    qDebug() << "the package runs; waiting for it to end";
    onPackageFinished(int(platform::waitForProgram(start.process)), QProcess::NormalExit);
}
#endif

void InstallationRunner::onPackageFinished(int exitCode, QProcess::ExitStatus status)
{
    const bool ok = status == QProcess::NormalExit && exitCode == 0;
    QString detail;
    if (status == QProcess::CrashExit)
        detail = QString("the package crashed");
    else
        detail = QString("the package finished with exit code %1").arg(exitCode);
    qDebug().noquote() << detail;
    restartProduct();
    // A crash has no exit code of its own: the record says the installer failed, with the one
    // the system gave.
    m_record.exitCode = ok ? 0 : (exitCode == 0 ? -1 : exitCode);
    finish(ok ? Succeeded : PackageFailed,
           ok ? InstallationRecord::Outcome::Installed : InstallationRecord::Outcome::InstallerFailed,
           detail);
}

void InstallationRunner::onPackageError(QProcess::ProcessError error)
{
    // A package that ran and then crashed is reported through finished() as well.
    if (error != QProcess::FailedToStart)
        return;
    m_heldPackage.close();
    // QProcess gives no system code, only its text.
    failStart(StartFailure::withoutCode(m_package.errorString()));
}

void InstallationRunner::failStart(const StartFailure& failure)
{
    qDebug().noquote() << "the package could not be started:" << failure.description();
    if (failure.hasCode())
        m_record.systemError = failure.code();
    if (failure.outcome() == InstallationRecord::Outcome::NotStarted)
        m_record.failure = failure.name();
    // Nothing is deleted: the package stays for the next try, and the product is started again.
    restartProduct();
    finish(failure.exitCode(), failure.outcome(), failure.description());
}

void InstallationRunner::restartProduct()
{
    ScopeTrace trace("InstallationRunner::restartProduct");
    const QString product = m_arguments.restartPath();
    if (product.isEmpty())
        return;
    if (!QFileInfo(product).isFile()) {
        qDebug().noquote() << "the product is not there any more, not starting it:" << product;
        return;
    }
    // A product that outlived the time-out is still open for the user; a second copy would only
    // be in the way.
    if (platform::isExecutableRunning(product.toStdString())) {
        qDebug().noquote() << "the product is still running, not starting it again:" << product;
        return;
    }
    qint64 pid = 0;
    const bool started =
        QProcess::startDetached(product, QStringList(), QFileInfo(product).absolutePath(), &pid);
    if (started)
        qDebug().noquote() << "started the product again:" << product << "pid" << pid;
    else
        qDebug().noquote() << "the product could not be started again:" << product;
}

void InstallationRunner::finish(int exitCode, InstallationRecord::Outcome outcome, const QString& detail)
{
    if (m_done)
        return;
    m_done = true;
    writeRecord(outcome, detail);
    qDebug() << "InstallationProcess ends with exit code" << exitCode;
    emit finished(exitCode);
}

void InstallationRunner::writeRecord(InstallationRecord::Outcome outcome, const QString& detail)
{
    m_record.outcome = outcome;
    m_record.detail = detail;
    m_record.time = QDateTime::currentDateTimeUtc();
    if (m_recordPath.isEmpty()) {
        qDebug() << "no record of the installation: this user has no private folder";
        return;
    }
    // Only into a folder nobody else can write: the updater believes what it finds there.
    const std::string folderProblem =
        platform::untrustedFolderReason(QFileInfo(m_recordPath).absolutePath().toStdString());
    QString error = QString::fromStdString(folderProblem);
    if (error.isEmpty() && m_record.write(m_recordPath, &error))
        qDebug().noquote() << "installation recorded:" << InstallationRecord::outcomeName(outcome) << "in"
                           << m_recordPath;
    else
        qDebug().noquote() << "the installation could not be recorded:" << error;
}
