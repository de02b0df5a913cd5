/*
 * Runs each workflow case in a child copy of the test program. The parent stages a temporary
 * folder holding a copy of the program and links to its sibling programs; for the recording
 * launcher it also adds an InstallerProcess folder. It then starts that copy with the current test
 * function and data tag as its only selection. An environment variable marks the child, and
 * isChild reads it so the case macro knows which side it is on. The parent fails the case, showing
 * the child's merged output, unless the child exits normally with code 0.
 */
#include "ownprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// runCurrentCase sets this to "1" in the child's environment; isChild tests only whether it is
// present, not its value.
const char* const childVariable = "WORKFLOW_CASE_CHILD";
// recorderOutputPath returns this variable's value, or an empty string when it is unset.
const char* const recorderVariable = "WORKFLOW_RECORDER_OUTPUT";

// Programs the child finds beside itself through applicationDirPath(): the download worker, the
// reference server and the updater. Links are enough for them, since they are only started.
const char* const siblingPrograms[] = {"DownLoadProcess.exe", "update-release", "Update"};

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // True only when the file opened and every byte was written; a short write counts as a
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A folder laid out like the updater's installation, with a copy of this test program in place of
// the updater: the copy's applicationDirPath() is this folder.
QString stagedProgram(ownprocess::LauncherFolder launcher)
{
    // Holds one staged folder per launcher kind, built on first use and reused by later cases of
    // the run. Being static, the temporary folders outlive each case and are removed when the
    // program exits.
    static QMap<int, std::shared_ptr<QTemporaryDir>> stages;
    const int key = static_cast<int>(launcher);
    if (!stages.contains(key)) {
        auto stage = std::make_shared<QTemporaryDir>();
        const QString binDir = QCoreApplication::applicationDirPath();
        const QString dir = stage->path();
        const QString program = dir + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // A failed copy returns before anything is cached, so the next call starts over with a
        // fresh folder.
        if (!QFile::copy(QCoreApplication::applicationFilePath(), program))
            return QString();
        for (const char* sibling : siblingPrograms)
            QFile::link(binDir + "/" + sibling, dir + "/" + sibling);
        if (launcher == ownprocess::LauncherFolder::Recorder) {
            QDir(dir).mkpath("InstallerProcess/nested/deeper");
            if (!QFile::copy(binDir + "/argument_recorder",
                             dir + "/InstallerProcess/InstallationProcess.exe") ||
                !writeFile(dir + "/InstallerProcess/.hidden-settings", "hidden") ||
                !writeFile(dir + "/InstallerProcess/nested/deeper/notes.txt", "nested"))
                return QString();
        }
        // Cached only after every step has succeeded.
        stages.insert(key, stage);
    }
    const QString dir = stages.value(key)->path();
    return dir + "/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

namespace ownprocess {

bool isChild()
{
    return qEnvironmentVariableIsSet(childVariable);
}

void runCurrentCase(LauncherFolder launcher)
{
    const QString program = stagedProgram(launcher);
    // QVERIFY2 returns from this function on failure, so no child is started without a folder.
    QVERIFY2(!program.isEmpty(), "could not lay out the program folder for the case");

    // Gives "function:tag", e.g. "closingTheOfferDeclinesIt:forced (101)", so the child runs
    // exactly the current row.
    QString selection = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        selection += ":" + QString::fromLatin1(QTest::currentDataTag());

    // The child inherits the whole environment plus the marker, so it takes the child side of the
    // case macro.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, "1");
    QProcess child;
    child.setProcessEnvironment(environment);
    // Merged channels let one readAll collect everything the child printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // "-maxwarnings 0" lifts QtTest's limit on repeated warning messages, so the child's full log
    // reaches the output.
    child.start(program, {selection, "-maxwarnings", "0"});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    const bool finished = child.waitForFinished(120000);
    // An overrunning child is killed and briefly awaited, so readAll still gets the output written
    // before the kill.
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray output = child.readAll();
    // A crash or a kill fails the case even when the exit code reads 0.
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!passed) {
        qInfo().noquote() << "---- output of the case's own process ----\n" + QString::fromLocal8Bit(output);
        QFAIL(qPrintable(QString("the case failed in its own process (%1, exit code %2)")
                             .arg(finished ? "finished" : "did not finish in time")
                             .arg(child.exitCode())));
    }
}

QString recorderOutputPath()
{
    return qEnvironmentVariable(recorderVariable);
}

} // namespace ownprocess
