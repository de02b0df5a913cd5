#pragma once

#include <functional>

// Runs the event loop until the condition holds or the time is up, testing it every intervalMs
// (a precise timer). True when the condition held. Finer than QTRY_VERIFY's 50 ms steps: a kill is
// meant to land while bytes are flowing, and a state that lasts a few hundred milliseconds must be
// caught while it lasts.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs, int intervalMs = 1);
