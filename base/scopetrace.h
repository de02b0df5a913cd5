#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Scope guard opened at the top of a traced operation: writes "[in]:" + name to the log and
// keeps itself on the process-wide list of active scopes that the crash handler writes out.
class ScopeTrace
{
public:
    explicit ScopeTrace(const QString& name);
    ~ScopeTrace();
    ScopeTrace(const ScopeTrace&) = delete;
    ScopeTrace& operator=(const ScopeTrace&) = delete;

    QString name;
    // The name already encoded, so that a crash handler can write it without allocating.
    QByteArray utf8Name;
};

// Live scopes in the order of their construction, innermost last. GUI thread only.
extern QList<ScopeTrace*> activeScopes;
