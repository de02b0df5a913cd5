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
    // No session bus listens here, so a program under test neither talks to the user's bus nor
    // starts one. Without an address, the D-Bus library forks a helper to launch a bus when the
    // X11 platform sets up its accessibility bridge, from Qt's D-Bus thread while the program's
    // other threads run. In the sanitizer build that child can spin for ever on an allocator lock
    // another thread held at the fork, and the program's event loop never starts.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + base + "/runtime/bus").toLocal8Bit());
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
