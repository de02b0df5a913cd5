/*
 * Reads a compiled Qt catalogue back into plain messages. It copies the file into a temporary
 * folder, turns it there into .ts XML with the lconvert program the build names, and walks that
 * XML. Each message takes its context from the last <name> element seen, and it is appended only
 * when its </message> closes, after its source and translation have been gathered.
 */
#include "compiledcatalogue.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

bool readCompiledCatalogue(const QString& qmPath, QList<CompiledMessage>* messages, QString* error)
{
    QTemporaryDir dir;
    const QString copyPath = dir.filePath(QStringLiteral("catalogue.qm"));
    const QString tsPath = dir.filePath(QStringLiteral("catalogue.ts"));
    // The copy turns a resource path (":/...") into a real file that the external lconvert can
    // open; the temporary folder and both files go away when dir leaves scope.
    if (!QFile::copy(qmPath, copyPath)) {
        *error = QStringLiteral("cannot copy the catalogue from ") + qmPath + QStringLiteral(" to a file");
        return false;
    }

    QProcess lconvert;
    lconvert.start(QStringLiteral(UPDATER_LCONVERT), {"-i", copyPath, "-o", tsPath});
    if (!lconvert.waitForFinished(30000) || lconvert.exitStatus() != QProcess::NormalExit ||
        lconvert.exitCode() != 0) {
        *error =
            QStringLiteral("lconvert failed: ") + QString::fromLocal8Bit(lconvert.readAllStandardError());
        return false;
    }

    QFile ts(tsPath);
    if (!ts.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("lconvert wrote nothing");
        return false;
    }
    QXmlStreamReader xml(&ts);
    QString context;
    CompiledMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                // Plural messages are refused, since they hold several translation forms and
                // CompiledMessage has room for one.
                if (xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes")) {
                    *error = QStringLiteral("a message with plural forms in context ") + context;
                    return false;
                }
                message = CompiledMessage{context, QString(), QString()};
            } else if (xml.name() == QLatin1String("source")) {
                message.source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                message.translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            messages->append(message);
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("unreadable lconvert output: ") + xml.errorString();
        return false;
    }
    return true;
}
