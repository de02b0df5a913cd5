/*
 * Signs a payload in a separate Python process. The script builds the DSSE pre-authentication
 * string, signs it with a freshly generated Ed25519 key, and prints the public key and the
 * envelope as JSON, which is parsed here. Each call therefore signs under a different key.
 */
#include "pythonsigner.h"

#include <QJsonDocument>
#include <QProcess>

QJsonObject signWithPython(const QByteArray& payload)
{
    static const char* const script = R"(
import base64, json, sys
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives import serialization
payload = sys.stdin.buffer.read()
kind = b"application/vnd.updater.description+json"
pae = b"DSSEv1 %d %s %d %s" % (len(kind), kind, len(payload), payload)
key = Ed25519PrivateKey.generate()
public = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
print(json.dumps({"publicKey": base64.b64encode(public).decode(),
                  "envelope": {"payloadType": kind.decode(), "payload": base64.b64encode(payload).decode(),
                               "signatures": [{"keyid": "python", "sig": base64.b64encode(key.sign(pae)).decode()}]}}))
)";
    QProcess python;
    // Debian's own interpreter, which sees the python3-cryptography that dev.sh installs; a python3
    // found first on PATH may be another installation without it.
    python.start("/usr/bin/python3", {"-c", script});
    if (!python.waitForStarted(10000))
        return QJsonObject();
    python.write(payload);
    // Closing stdin ends the script's read of the payload; without it the script keeps waiting for
    // input.
    python.closeWriteChannel();
    // A timeout, a nonzero exit, or output that is not a JSON object all give an empty object.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
