#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The process's processing module as the messaging layer sees it: what a server tells each newly
// registered client ("CupInfo"), and the registration state a client was last told ("register").
// One per process, shared by the server and the client ends.
class ProcessingModuleProxy : public QObject
{
    Q_OBJECT
public:
    explicit ProcessingModuleProxy(QObject* parent = nullptr);

    // Created on first use; lives until the program exits.
    static ProcessingModuleProxy* instance();

    QVariantMap cupInfo() const;
    // Entries for the greetings of clients that register from now on.
    void setCupInfo(const QVariantMap& info);

    QString workspaces() const;

    bool isRegistered() const;
    // Records the state a "register" message carried and announces it, even when it is unchanged.
    void setRegistered(bool registered);

signals:
    void registerStateChange(bool registered);
    void crash();

private:
    QVariantMap m_cupInfo;
    QString m_Workspaces;
    bool m_registered = false;
};
