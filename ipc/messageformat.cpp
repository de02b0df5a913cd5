/*
 * Converts message maps to JSON text and back through QJsonDocument, and builds or splits the
 * small texts around a connection: the registration frame, the loopback URL and the client's
 * arguments.
 */
#include "messageformat.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

QString mapToJsonText(const QVariantMap& map)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(QVariant(map)).toJson());
}

QVariantMap jsonTextToMap(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A syntax error gives an empty map, and so does valid text whose top level is an array,
    // through toMap().
    if (error.error != QJsonParseError::NoError)
        return {};
    return document.toVariant().toMap();
}

QString registrationText(const QString& name, int flag)
{
    return name + QLatin1Char('|') + QString::number(flag);
}

bool parseRegistrationText(const QString& text, QString* name, int* flag)
{
    const QStringList fields = text.split(QLatin1Char('|'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // A name holding a "|" splits into three fields, so its registration text is refused.
    if (fields.size() != 2)
        return false;
    if (name)
        *name = fields.at(0);
    if (flag)
        *flag = fields.at(1).toInt();
    return true;
}

QString serverUrlForPort(quint16 port)
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(port, 0, 10);
}

QStringList clientLaunchArguments(const QString& clientName, const QString& url, const QString& arg3,
                                  const QString& arg4, const QString& arg5)
{
    QStringList arguments{clientName, url};
    // For example ("c", url, "", "x", "") gives c, url, "", "x", "".
    if (!arg3.isEmpty() || !arg4.isEmpty() || !arg5.isEmpty())
        arguments << arg3 << arg4 << arg5;
    return arguments;
}
