#include "installationrunner.h"

#include "platform.h"
#include "scopetrace.h"

#include <QDebug>
#include <QFileInfo>

InstallationRunner::InstallationRunner(const LaunchArguments& arguments, QObject* parent)
    : QObject(parent), m_arguments(arguments)
{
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
        finish(PackageRefused);
        return;
    }
    qDebug().noquote() << "running the package" << package << "with"
                       << m_arguments.installerArguments().size() << "arguments";
    m_package.setWorkingDirectory(QFileInfo(package).absolutePath());
    m_package.setProcessChannelMode(QProcess::ForwardedChannels);
    // Each argument goes to the package as one, with no shell to read it.
    m_package.start(m_heldPackage.program(), m_arguments.installerArguments());
}

void InstallationRunner::onPackageFinished(int exitCode, QProcess::ExitStatus status)
{
    const bool ok = status == QProcess::NormalExit && exitCode == 0;
    if (status == QProcess::CrashExit)
        qDebug() << "the package crashed";
    else
        qDebug() << "the package finished with exit code" << exitCode;
    restartProduct();
    finish(ok ? Succeeded : PackageFailed);
}

void InstallationRunner::onPackageError(QProcess::ProcessError error)
{
    // A package that ran and then crashed is reported through finished() as well.
    if (error != QProcess::FailedToStart)
        return;
    qDebug().noquote() << "the package could not be started:" << m_package.errorString();
    m_heldPackage.close();
    restartProduct();
    finish(PackageFailed);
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

void InstallationRunner::finish(int exitCode)
{
    if (m_done)
        return;
    m_done = true;
    qDebug() << "InstallationProcess ends with exit code" << exitCode;
    emit finished(exitCode);
}
