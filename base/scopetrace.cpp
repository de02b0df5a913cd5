/*
 * Keeps the process-wide list of live ScopeTrace objects: each constructor logs and appends
 * itself, each destructor removes itself.
 */
#include "scopetrace.h"

#include <QDebug>

QList<ScopeTrace*> activeScopes;

ScopeTrace::ScopeTrace(const QString& operation) : name(operation), utf8Name(operation.toUtf8())
{
    activeScopes.append(this);
    qDebug() << QString("[in]:" + operation);
}

ScopeTrace::~ScopeTrace()
{
    // The search runs from the end, where the innermost scope sits.
    for (int i = activeScopes.size() - 1; i >= 0; --i) {
        if (activeScopes.at(i) == this) {
            activeScopes.removeAt(i);
            break;
        }
    }
}
