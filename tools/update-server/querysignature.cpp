#include "querysignature.h"

#include "buildsettings.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QString>

std::string querySignature(const std::string& lang, const std::string& pid, const std::string& platform,
                           const std::string& version, const std::string& signingKey,
                           const std::string& organizationWord)
{
    // The values are put in with one arg() and the key is filled on its own, so that a "%N" in
    // a value or in the key stays where it was written.
    const QString query =
        QString("a=%1&lang=%2&pid=%3&platform=%4&v=%5")
            .arg(QStringLiteral("u"), QString::fromStdString(lang), QString::fromStdString(pid),
                 QString::fromStdString(platform), QString::fromStdString(version));
    const QString key =
        signingKey.empty() ? QString(UPDATER_SIGNING_KEY) : QString::fromStdString(signingKey);
    const QString word = organizationWord.empty() ? QString(UPDATER_ORGANIZATION_WORD)
                                                  : QString::fromStdString(organizationWord);
    static const QRegularExpression placeholder("%L?\\d");
    const QString signingText = query + "&key=" + (key.contains(placeholder) ? key.arg(word) : key);
    return QCryptographicHash::hash(signingText.toLatin1(), QCryptographicHash::Md5).toHex().toStdString();
}
