/*
 * Tracks a run folder's use through its mark file: hold keeps a handle open on it, release closes
 * it, and inUse asks the platform whether anyone holds it.
 */
#include "runfolderuse.h"

#include <QDebug>
#include <QRegularExpression>

RunFolderUse::~RunFolderUse()
{
    release();
}

bool RunFolderUse::hold(const QString& folder, QString* error)
{
    // Any earlier mark is dropped first, so one object holds at most one mark.
    release();
    std::string why;
    m_mark = platform::holdUseMark((folder + "/" + markName).toStdString(), &why);
    if (m_mark == platform::kNoFile) {
        *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

void RunFolderUse::release()
{
    platform::closeOpenFile(m_mark);
    m_mark = platform::kNoFile;
}

bool RunFolderUse::inUse(const QString& folder)
{
    std::string why;
    const int state = platform::useMarkState((folder + "/" + markName).toStdString(), &why);
    if (state < 0)
        qDebug().noquote() << "the launcher folder is kept, its use cannot be told:" << folder
                           << QString::fromStdString(why);
    // Only a state of exactly 0 counts as free; an unknown state (below 0) counts as held.
    return state != 0;
}

bool RunFolderUse::isRunFolderName(const QString& name)
{
    static const QRegularExpression runFolderName("^InstallerProcess-[A-Za-z0-9]{6}$");
    return runFolderName.match(name).hasMatch();
}
