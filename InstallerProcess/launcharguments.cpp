#include "launcharguments.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

QString LaunchArguments::restartPath() const
{
    return m_exeFile.isEmpty() ? m_productPath : m_exeFile;
}

bool LaunchArguments::parse(const QStringList& arguments)
{
    m_error.clear();
    const int count = arguments.size() - 1;
    if (count < expectedCount)
        return fail(QString("expected %1 arguments, got %2").arg(expectedCount).arg(count));

    m_packagePath = arguments.at(1);
    m_productPath = arguments.at(2);
    m_language = arguments.at(4);

    if (!decodeJsonObject(arguments.at(3), 3, "style map", &m_styleMap))
        return false;

    QVariantMap product;
    if (!decodeJsonObject(arguments.at(5), 5, "product", &product))
        return false;
    m_exeFile = product.value("exeFile").toString();

    bool ok = false;
    m_timeoutMs = arguments.at(6).toInt(&ok);
    if (!ok || m_timeoutMs < 0)
        return fail(QString("argument 6 (time-out) is not a non-negative number of milliseconds: \"%1\"")
                        .arg(arguments.at(6)));

    return checkPackage();
}

bool LaunchArguments::fail(const QString& error)
{
    m_error = error;
    return false;
}

bool LaunchArguments::decodeJsonObject(const QString& text, int position, const QString& what,
                                       QVariantMap* result)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return fail(QString("argument %1 (%2) is not valid Base64").arg(position).arg(what));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QString("argument %1 (%2) is not a JSON object").arg(position).arg(what));
    *result = document.object().toVariantMap();
    return true;
}

// The updater has checked the package's digest before starting us; all that is left to make
// sure of here is that we run the file it downloaded, not whatever a caller points us at.
bool LaunchArguments::checkPackage()
{
    const QFileInfo package(m_packagePath);
    if (m_packagePath.isEmpty() || !package.exists())
        return fail(QString("package does not exist: \"%1\"").arg(m_packagePath));
    if (!package.isFile())
        return fail(QString("package is not a regular file: \"%1\"").arg(m_packagePath));
    const QString tempDir = QFileInfo(QDir::tempPath()).canonicalFilePath();
    const QString canonical = package.canonicalFilePath();
    if (tempDir.isEmpty() || !canonical.startsWith(tempDir + "/"))
        return fail(QString("package is outside the temporary folder \"%1\": \"%2\"")
                        .arg(QDir::tempPath(), m_packagePath));
    return true;
}
