#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// An X server without a screen (Xvfb) where another process's dialogs are found and clicked as a
// person would, with xdotool: the only way into the dialogs of a program the test runs as a child.
class VirtualDisplay
{
public:
    struct Window
    {
        QString id;
        int x = 0;
        int y = 0;
    };

    // Stops the server.
    ~VirtualDisplay();

    static bool toolsAvailable();
    // Starts Xvfb on a display number it picks itself.
    bool start();
    // ":N", for DISPLAY.
    QString name() const { return m_name; }

    // A visible window of the process with this outer size.
    bool findWindow(qint64 pid, int width, int height, Window* window) const;
    // Clicks at a point of the window until that window goes away: a window can be mapped a
    // moment before it takes input, and an early click is simply lost.
    bool clickUntilGone(qint64 pid, const Window& window, int width, int height, int x, int y) const;

    // The visible window of the process that has the keyboard focus, with its outer size.
    bool focusedWindow(qint64 pid, Window* window, int* width, int* height) const;
    // Keeps the event loop running until the focused window is the program's and of this size;
    // false when the time is up.
    bool waitForFocusedWindow(qint64 pid, int width, int height, int timeoutMs) const;
    // Presses and releases keys, by their X names ("Return", "Tab", "space"), where the keyboard
    // focus is, as a person types.
    bool pressKeys(const QStringList& keys) const;
    // Puts the pointer at a point of the screen, without a click.
    void movePointer(int x, int y) const;

private:
    // xdotool's output; *ok (when given) tells whether it ran and succeeded.
    QString xdotool(const QStringList& arguments, bool* ok = nullptr) const;
    QMap<QString, int> geometryOf(const QString& id) const;

    QProcess m_server;
    QString m_name;
};
