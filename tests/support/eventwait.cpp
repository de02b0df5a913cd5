/*
 * Runs a local event loop driven by a precise timer that tests the condition again on each tick. A
 * condition that is already true returns before any loop runs. The time limit is checked only on
 * ticks, so it can be overshot by up to one interval.
 */
#include "eventwait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

bool pollUntil(const std::function<bool()>& condition, int timeoutMs, int intervalMs)
{
    if (condition())
        return true;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        held = condition();
        if (held || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start(intervalMs);
    loop.exec();
    return held;
}
