// Stands in for the installer launcher in the host-loss tests: appends its command line, one
// argument a line, to the file named by HOSTLOSS_LAUNCH_RECORD and ends at once, so that a
// hand-off leaves no program running.
#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QFile record(qEnvironmentVariable("HOSTLOSS_LAUNCH_RECORD"));
    if (!record.open(QIODevice::Append))
        return 1;
    record.write(app.arguments().mid(1).join('\n').toUtf8() + "\n\n");
    return 0;
}
