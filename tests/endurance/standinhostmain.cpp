// hostloss_host MESSAGE...: the stand-in host of the host-loss tests (standinhost.h). Each
// argument is one message, a JSON object, sent in order once the updater has registered. A line
// "close" on standard input closes the updater's connection; the end of standard input, or the
// end of the test that started it, ends this program.
#include "messageformat.h"
#include "platform.h"
#include "standinhost.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

int main(int argc, char* argv[])
{
    platform::endWithParent();
    QCoreApplication app(argc, argv);

    QList<QVariantMap> messages;
    for (const QString& argument : app.arguments().mid(1))
        messages << jsonTextToMap(argument);
    StandInHost host(messages);
    if (!host.listen())
        return 1;

    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, int(n));
        int newline;
        while ((newline = input.indexOf('\n')) >= 0) {
            if (input.left(newline).trimmed() == "close")
                host.closeConnection();
            input.remove(0, newline + 1);
        }
    });
    return app.exec();
}
