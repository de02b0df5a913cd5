#pragma once

#include <QByteArray>
#include <QJsonObject>

// A second implementation of the signed description's envelope: Python's cryptography (Debian's
// python3-cryptography) signs the payload under a key of its own. Gives {"publicKey": base64,
// "envelope": {...}}, or an empty object when Python or the module is missing or failed.
QJsonObject signWithPython(const QByteArray& payload);
