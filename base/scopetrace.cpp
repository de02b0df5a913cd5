#include "scopetrace.h"

#include <QDebug>

QList<ScopeTrace*> activeScopes;

ScopeTrace::ScopeTrace(const QString& name) : name(name), utf8Name(name.toUtf8())
{
    activeScopes.append(this);
    qDebug() << QString("[in]:" + name);
}

ScopeTrace::~ScopeTrace()
{
    for (int i = activeScopes.size() - 1; i >= 0; --i) {
        if (activeScopes.at(i) == this) {
            activeScopes.removeAt(i);
            break;
        }
    }
}
