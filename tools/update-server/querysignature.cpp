#include "querysignature.h"

#include "buildsettings.h"

#include <QCryptographicHash>
#include <QString>

std::string querySignature(const std::string& lang, const std::string& pid, const std::string& platform,
                           const std::string& version)
{
    // Successive arg() calls, as on the client: a value that happens to hold a "%N" of its own is
    // then treated alike on both sides.
    const QString query = QString("a=%1&lang=%2&pid=%3&platform=%4&v=%5")
                              .arg(QString("u"))
                              .arg(QString::fromStdString(lang))
                              .arg(QString::fromStdString(pid))
                              .arg(QString::fromStdString(platform))
                              .arg(QString::fromStdString(version));
    const QString signingText =
        QString("%1&key=" UPDATER_SIGNING_KEY).arg(query).arg(QString(UPDATER_ORGANIZATION_WORD));
    return QCryptographicHash::hash(signingText.toLatin1(), QCryptographicHash::Md5).toHex().toStdString();
}
