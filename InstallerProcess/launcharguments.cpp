/*
 * Decodes and checks the launcher's command line into the fields the runner reads. Arguments 1, 2,
 * 4 and 6 are taken from their texts, while 3, 5 and 7 are each Base64 of a JSON object, decoded
 * by one helper. The package path must resolve to a file inside the private folder. Every check
 * ends through fail(), which stores the message and returns false, so each step can return its
 * result directly. parse stops at the first wrong argument, and fields set before that point keep
 * their new values.
 */
#include "launcharguments.h"

#include "privatefolder.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

QString LaunchArguments::restartPath() const
{
    // An empty or absent "exeFile" falls back to argument 2, the path that was waited on.
    return m_exeFile.isEmpty() ? m_productPath : m_exeFile;
}

bool LaunchArguments::parse(const QStringList& arguments)
{
    m_error.clear();
    // Index 0 is the program path, so a command line of 8 entries gives a count of 7.
    const int count = arguments.size() - 1;
    // A count of exactly 6 means only argument 7 is absent, so it gets its own message. Fewer than
    // 6 gets the generic one, and more than 7 is accepted with the extras ignored.
    if (count == expectedCount - 1)
        return fail(QString("argument 7 (package check) is missing: the package cannot be checked, so it is "
                            "not run"));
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
    // An empty or non-numeric text leaves ok false. "-5" parses but is refused by the sign check.
    m_timeoutMs = arguments.at(6).toInt(&ok);
    if (!ok || m_timeoutMs < 0)
        return fail(QString("argument 6 (time-out) is not a non-negative number of milliseconds: \"%1\"")
                        .arg(arguments.at(6)));

    // The package check is decoded only once every earlier argument has passed, and the file on
    // disk is looked at last of all.
    if (!decodeExpectation(arguments.at(7)))
        return false;

    return checkPackage();
}

bool LaunchArguments::decodeExpectation(const QString& text)
{
    QVariantMap check;
    if (!decodeJsonObject(text, 7, "package check", &check))
        return false;
    const QString sha256 = check.value("sha256").toString();
    const QString md5 = check.value("md5").toString();
    // The pattern also matches an empty text and refuses upper-case digits. The length checks
    // before each match are what reject an empty or short hash.
    const QRegularExpression lowerHex("^[0-9a-f]*$");
    if (sha256.size() != 64 || !lowerHex.match(sha256).hasMatch())
        return fail(QString("argument 7 (package check) has no SHA-256 of 64 lower-case hexadecimal digits"));
    if (md5.size() != 32 || !lowerHex.match(md5).hasMatch())
        return fail(QString("argument 7 (package check) has no MD5 of 32 lower-case hexadecimal digits"));
    const QVariant size = check.value("size");
    const double sizeNumber = size.toDouble();
    const int sizeType = size.userType();
    const bool isNumber = sizeType == QMetaType::Double || sizeType == QMetaType::LongLong ||
                          sizeType == QMetaType::Int || sizeType == QMetaType::ULongLong;
    // Above 2^53 a double no longer holds every whole number exactly. The round trip through
    // qint64 rejects fractions, for example 10.5 becomes 10, which is not equal to 10.5.
    if (!isNumber || sizeNumber < 0 || sizeNumber > 9007199254740992.0 ||
        sizeNumber != double(qint64(sizeNumber)))
        return fail(QString("argument 7 (package check) has no size in whole bytes"));
    // 64 hexadecimal digits become the 32 raw bytes PackageExpectation keeps.
    m_expectation.sha256 = QByteArray::fromHex(sha256.toLatin1());
    m_expectation.md5 = md5;
    m_expectation.size = qint64(sizeNumber);
    // Cleared first so that a second parse does not carry over the previous version. A "version"
    // that is present must be a string.
    m_packageVersion.clear();
    if (check.contains("version")) {
        if (check.value("version").userType() != QMetaType::QString)
            return fail(QString("argument 7 (package check) has a \"version\" that is not a text"));
        m_packageVersion = check.value("version").toString();
    }
    // An empty array is accepted and yields no arguments. One element that is not a string fails
    // the whole argument.
    m_installerArguments.clear();
    if (check.contains("installerArguments")) {
        const QVariant arguments = check.value("installerArguments");
        if (arguments.userType() != QMetaType::QVariantList)
            return fail(
                QString("argument 7 (package check) has \"installerArguments\" that are not an array"));
        for (const QVariant& argument : arguments.toList()) {
            if (argument.userType() != QMetaType::QString)
                return fail(
                    QString("argument 7 (package check) has an installer argument that is not a text"));
            m_installerArguments.append(argument.toString());
        }
    }
    return true;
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
    // Valid JSON that is an array or a scalar is refused as well, because the callers look keys up
    // by name.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QString("argument %1 (%2) is not a JSON object").arg(position).arg(what));
    *result = document.object().toVariantMap();
    return true;
}

// The package is checked against argument 7 when it is about to run; here the point is only
// that we run a file the updater downloaded into its private folder, not whatever a caller
// points us at.
bool LaunchArguments::checkPackage()
{
    const QFileInfo package(m_packagePath);
    if (m_packagePath.isEmpty() || !package.exists())
        return fail(QString("package does not exist: \"%1\"").arg(m_packagePath));
    if (!package.isFile())
        return fail(QString("package is not a regular file: \"%1\"").arg(m_packagePath));
    // canonicalFilePath is empty when the folder does not exist, and the check below then refuses
    // everything. Both paths are canonical, so symbolic links and ".." that lead out of the folder
    // are caught.
    const QString privateFolder = QFileInfo(privateFolderPath()).canonicalFilePath();
    const QString canonical = package.canonicalFilePath();
    // The trailing "/" keeps a sibling folder whose name only begins with the private folder's
    // name from passing as inside it.
    if (privateFolder.isEmpty() || !canonical.startsWith(privateFolder + "/"))
        return fail(QString("package is outside the private folder \"%1\": \"%2\"")
                        .arg(privateFolderPath(), m_packagePath));
    return true;
}
