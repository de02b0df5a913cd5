#include "testenv.h"

#include <QDir>

TestEnvironment::TestEnvironment()
{
    const QString base = m_dir.path();
    const struct
    {
        const char* variable;
        const char* folder;
    } folders[] = {{"HOME", "home"},          {"XDG_CONFIG_HOME", "config"},  {"XDG_CACHE_HOME", "cache"},
                   {"XDG_DATA_HOME", "data"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
    for (const auto& f : folders) {
        const QString path = base + "/" + f.folder;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(f.variable, path.toLocal8Bit());
    }
}

QString TestEnvironment::home() const
{
    return m_dir.path() + "/home";
}
QString TestEnvironment::cacheDir() const
{
    return m_dir.path() + "/cache";
}
QString TestEnvironment::configDir() const
{
    return m_dir.path() + "/config";
}
QString TestEnvironment::tempDir() const
{
    return m_dir.path() + "/tmp";
}
