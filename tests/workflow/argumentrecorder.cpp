// Stands in for the installer launcher: appends the arguments it was started with, as one JSON
// array per line, to "launcher-arguments.jsonl" in $HOME, so that a test reads exactly what the
// updater passed, and the file it was started from to "launcher-programs.txt" beside it.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

int main(int argc, char* argv[])
{
    QJsonArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QFile file(QString::fromLocal8Bit(qgetenv("HOME")) + "/launcher-arguments.jsonl");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    file.write(QJsonDocument(arguments).toJson(QJsonDocument::Compact) + '\n');
    QFile programs(QString::fromLocal8Bit(qgetenv("HOME")) + "/launcher-programs.txt");
    if (!programs.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    programs.write(QFile::symLinkTarget("/proc/self/exe").toUtf8() + '\n');
    return 0;
}
