// Stands in for the updater in the tests of update-host: registers like the updater does and
// then follows the script named by SCRIPTED_UPDATER_MODE, so that each way a run can end is
// reproducible in milliseconds.
//   report     echoes every host message back as {"code":"received","message":...}, then sends
//              isUpdateReminder, isForceupdate and closeApp; exits with 7 when the host closes
//   quiet      does nothing; exits with 0 when the host closes
//   stubborn   sends closeApp and then stays, even after the host has closed the connection
//   self-quit  sends Forceupdate_Cancel and exits with 5 on its own, like "Close" in the updater
#include "proxyclient.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 6)
        return 100;
    const QByteArray mode = qgetenv("SCRIPTED_UPDATER_MODE");

    ProxyClient client(QUrl(arguments.at(2)), arguments.at(1), nullptr);
    QObject::connect(&client, &ProxyClient::closed, &app, [&] {
        if (mode == "report")
            QCoreApplication::exit(7);
        else if (mode == "quiet")
            QCoreApplication::exit(0);
    });
    QObject::connect(&client, &ProxyClient::receivedDate, &app, [&](const QVariantMap& message) {
        const QString code = message.value("code").toString();
        if (mode == "report") {
            client.sendData({{"code", "received"}, {"message", message}});
            if (code == "setUpdate") {
                client.sendData({{"code", "isUpdateReminder"}, {"value", "true"}});
                client.sendData({{"code", "isForceupdate"}, {"value", "1"}});
                client.sendData({{"code", "closeApp"}});
            }
        } else if (mode == "stubborn" && code == "setUpdate") {
            client.sendData({{"code", "closeApp"}});
        } else if (mode == "self-quit" && code == "setUpdate") {
            client.sendData({{"code", "Forceupdate_Cancel"}});
            QTimer::singleShot(200, &app, [] { QCoreApplication::exit(5); });
        }
    });
    return app.exec();
}
