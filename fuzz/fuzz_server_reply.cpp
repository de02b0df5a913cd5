// The update server's answer, parsed into the update description.
#include "fuzzquiet.h"
#include "versionupdate.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtMessages();
    static VersionUpdate* versionUpdate = new VersionUpdate; // reused across inputs, as in the program
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    versionUpdate->parseServerReply(body);
    // The installer path is built from the description's texts whatever they hold.
    versionUpdate->getUpdateFilePath();
    return 0;
}
