#include "download.h"

// Placeholder until the supervised download lands: it starts nothing and reports nothing.
Download::Download(QString, QString, QObject*) {}
Download::~Download() = default;
void Download::start() {}
void Download::stop() {}
