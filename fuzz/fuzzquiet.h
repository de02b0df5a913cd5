#pragma once

#include <QtGlobal>

// The traced operations write a line per call; a fuzzer runs them millions of times.
inline void silenceQtMessages()
{
    static const bool done = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)done;
}
