#pragma once

#include "setupdatemessage.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What update-host is told on its command line: how to start the updater, and what to send it.
class HostOptions
{
public:
    // Reads the command line (program path first). Returns false with error() set when an option
    // cannot be used; helpRequested() is true after --help, with helpText() to print.
    bool parse(const QStringList& arguments);
    QString error() const { return m_error; }
    bool helpRequested() const { return m_helpRequested; }
    QString helpText() const { return m_helpText; }

    QString updaterPath() const { return m_updaterPath; }
    QString clientName() const { return m_clientName; }
    QString language() const { return m_language; }
    QString organization() const { return m_organization; }
    QString application() const { return m_application; }
    quint16 port() const { return m_port; }
    // 0: the connection stays open until the updater is done or the host is stopped.
    int closeAfterSeconds() const { return m_closeAfterSeconds; }

    // The "setStyle" and "setUpdate" messages, "code" included.
    QVariantMap setStyleMessage() const;
    QVariantMap setUpdateMessage() const { return m_setUpdate.toMessage(); }

    // A dark look with every key the dialogs read, in plain colours.
    static QVariantMap builtInStyle();

private:
    QString m_error;
    bool m_helpRequested = false;
    QString m_helpText;
    QString m_updaterPath;
    QString m_clientName;
    QString m_language;
    QString m_organization;
    QString m_application;
    quint16 m_port = 0;
    int m_closeAfterSeconds = 0;
    bool m_hasFont = false;
    QString m_font;
    QVariantMap m_style;
    SetUpdateMessage m_setUpdate;
};
