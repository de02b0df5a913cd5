#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What travels over a messaging connection: one JSON object per text frame, the registration
// text a client opens with, and the command line a server gives the client processes it starts.

// The map as an indented JSON document (the layout every peer of ours writes).
QString mapToJsonText(const QVariantMap& map);

// Any valid JSON text whose top level is an object; anything else gives an empty map.
QVariantMap jsonTextToMap(const QString& text);

// "name|flag", the first frame a client sends after its connection opens.
QString registrationText(const QString& name, int flag = 1);

// Splits a registration text. Returns false unless the text has exactly two fields around one
// "|"; the flag reads as 0 when it is not a decimal number.
bool parseRegistrationText(const QString& text, QString* name, int* flag);

// "ws://127.0.0.1:<port>", the address a client process is told to connect to.
QString serverUrlForPort(quint16 port);

// The client name and the server URL, then the three extra arguments, all three (empty ones
// kept) as soon as one of them is non-empty, none otherwise.
QStringList clientLaunchArguments(const QString& clientName, const QString& url, const QString& arg3 = {},
                                  const QString& arg4 = {}, const QString& arg5 = {});
