// A client program for the messaging tests, started through ProxyServer::createClientApp with the
// launch arguments a client receives: client name, server URL, and optionally three more.
// It answers these codes:
//   "echo"  sends the same message back
//   "args"  replies {"code": "args", "args": [its arguments after the program name]}
//   "quit"  exits with the member "exitCode" (0 when absent)
// and exits on its own when its connection closes.
#include "proxyclient.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2)
        return 2;

    ProxyClient client(QUrl(arguments.at(1)), arguments.at(0), nullptr);
    QObject::connect(&client, &ProxyClient::closed, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&client, &ProxyClient::receivedDate, &app, [&](const QVariantMap& message) {
        const QString code = message.value(QStringLiteral("code")).toString();
        if (code == QLatin1String("echo")) {
            client.sendData(message);
        } else if (code == QLatin1String("args")) {
            client.sendData(
                {{QStringLiteral("code"), QStringLiteral("args")}, {QStringLiteral("args"), arguments}});
        } else if (code == QLatin1String("quit")) {
            QCoreApplication::exit(message.value(QStringLiteral("exitCode")).toInt());
        }
    });
    return app.exec();
}
