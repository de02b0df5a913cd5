/*
 * One shared instance holds three things: the greeting entries a server sends new clients, the
 * last registration state clients were told, and the writable generic data location.
 */
#include "processingmoduleproxy.h"

#include <QDebug>
#include <QStandardPaths>

ProcessingModuleProxy::ProcessingModuleProxy(QObject* parent)
    : QObject(parent), m_Workspaces(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
{
    qDebug() << "ProcessingModuleProxy m_Workspaces:" << m_Workspaces;
}

ProcessingModuleProxy* ProcessingModuleProxy::instance()
{
    // Function-local static: built on the first call, destroyed at program exit, and the same
    // object for every caller.
    static ProcessingModuleProxy proxy;
    return &proxy;
}

QVariantMap ProcessingModuleProxy::cupInfo() const
{
    return m_cupInfo;
}

void ProcessingModuleProxy::setCupInfo(const QVariantMap& info)
{
    m_cupInfo = info;
}

QString ProcessingModuleProxy::workspaces() const
{
    return m_Workspaces;
}

bool ProcessingModuleProxy::isRegistered() const
{
    return m_registered;
}

void ProcessingModuleProxy::setRegistered(bool registered)
{
    m_registered = registered;
    emit registerStateChange(registered);
}
