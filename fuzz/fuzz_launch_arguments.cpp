// The installer launcher's command line: seven arguments, three of them Base64 JSON, separated here
// by NUL bytes.
#include "fuzzquiet.h"
#include "launcharguments.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtMessages();
    QStringList arguments{"InstallationProcess.exe"};
    for (const QByteArray& part :
         QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)).split('\0'))
        arguments << QString::fromUtf8(part);
    LaunchArguments launch;
    if (launch.parse(arguments)) {
        (void)launch.restartPath();
        (void)launch.styleMap();
    }
    return 0;
}
