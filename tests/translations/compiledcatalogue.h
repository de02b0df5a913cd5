#pragma once

#include <QList>
#include <QString>

struct CompiledMessage
{
    QString context;
    QString source;
    QString translation;
};

// Reads back every message a compiled catalogue holds (a file or a resource path) by turning
// it into a .ts file with lconvert. On failure returns false and says why in error.
bool readCompiledCatalogue(const QString& qmPath, QList<CompiledMessage>* messages, QString* error);
