#include "virtualdisplay.h"

#include "eventwait.h"

#include <QDebug>
#include <QMap>
#include <QStandardPaths>

VirtualDisplay::~VirtualDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

bool VirtualDisplay::toolsAvailable()
{
    return !QStandardPaths::findExecutable("Xvfb").isEmpty() &&
           !QStandardPaths::findExecutable("xdotool").isEmpty();
}

bool VirtualDisplay::start()
{
    // Xvfb looks for a free display number itself and writes it to the descriptor given. Without
    // -noreset it resets whenever its last client leaves, and a program connecting during the
    // reset is refused ("could not connect to display"): a case whose updater starts just as the
    // previous one's ended would fail at random.
    m_server.start("Xvfb",
                   {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    if (!m_server.waitForStarted(5000))
        return false;
    if (!pollUntil([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; },
                   10000, 10) ||
        !m_server.canReadLine())
        return false;
    m_name = ":" + QString::fromLatin1(m_server.readLine()).trimmed();
    return true;
}

QString VirtualDisplay::xdotool(const QStringList& arguments, bool* ok) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_name);
    process.setProcessEnvironment(environment);
    process.start("xdotool", arguments);
    if (!process.waitForFinished(5000)) {
        // Said aloud: a command that hangs otherwise reads as a dialog that ignored its input.
        qWarning().noquote() << "xdotool" << arguments.join(' ') << "did not finish within 5 s; killed";
        process.kill();
        process.waitForFinished(1000);
        return QString();
    }
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLatin1(process.readAllStandardOutput());
}

QMap<QString, int> VirtualDisplay::geometryOf(const QString& id) const
{
    QMap<QString, int> geometry;
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split('\n', Qt::SkipEmptyParts))
        geometry.insert(line.section('=', 0, 0), line.section('=', 1).toInt());
    return geometry;
}

bool VirtualDisplay::findWindow(qint64 pid, int width, int height, Window* window) const
{
    const QStringList ids =
        xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n', Qt::SkipEmptyParts);
    for (const QString& id : ids) {
        const QMap<QString, int> geometry = geometryOf(id);
        if (geometry.value("WIDTH") == width && geometry.value("HEIGHT") == height) {
            *window = {id, geometry.value("X"), geometry.value("Y")};
            return true;
        }
    }
    return false;
}

bool VirtualDisplay::clickUntilGone(qint64 pid, const Window& window, int width, int height, int x,
                                    int y) const
{
    const QString screenX = QString::number(window.x + x);
    const QString screenY = QString::number(window.y + y);
    for (int attempt = 0; attempt < 5; ++attempt) {
        // No --sync on the move: this xdotool's --sync waits for the pointer to change place and
        // never returns when it already rests on the point (as it does where the last case
        // clicked the same button), so the click chained after it was never sent. The server
        // handles one client's requests in order, so the click lands where the move put it.
        xdotool({"mousemove", screenX, screenY, "click", "1"});
        const bool gone = pollUntil(
            [&] {
                Window still;
                return !findWindow(pid, width, height, &still) || still.id != window.id;
            },
            2000, 50);
        if (gone)
            return true;
    }
    return false;
}

bool VirtualDisplay::focusedWindow(qint64 pid, Window* window, int* width, int* height) const
{
    const QString focused = xdotool({"getwindowfocus"}).trimmed();
    const QStringList ids =
        xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n', Qt::SkipEmptyParts);
    if (focused.isEmpty() || !ids.contains(focused))
        return false;
    const QMap<QString, int> geometry = geometryOf(focused);
    *window = {focused, geometry.value("X"), geometry.value("Y")};
    *width = geometry.value("WIDTH");
    *height = geometry.value("HEIGHT");
    return true;
}

bool VirtualDisplay::pressKeys(const QStringList& keys) const
{
    bool ok = false;
    xdotool(QStringList{"key", "--delay", "50"} + keys, &ok);
    return ok;
}

void VirtualDisplay::movePointer(int x, int y) const
{
    // Without --sync, which never returns when the pointer is already there (see clickUntilGone).
    xdotool({"mousemove", QString::number(x), QString::number(y)});
}

bool VirtualDisplay::waitForFocusedWindow(qint64 pid, int width, int height, int timeoutMs) const
{
    return pollUntil(
        [&] {
            Window window;
            int focusedWidth = 0;
            int focusedHeight = 0;
            return focusedWindow(pid, &window, &focusedWidth, &focusedHeight) && focusedWidth == width &&
                   focusedHeight == height;
        },
        timeoutMs, 20);
}
