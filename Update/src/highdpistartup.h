#pragma once

// How the dialogs follow the screen's scale, settled before the application object exists.
// With Qt's scaling on, a 150 % screen draws them at 1.5 times their size (not rounded up to 2,
// which would run the update offer off a 1280-pixel screen). With it off, the process stays
// unaware of the screen's DPI, as its manifest declares, so that Windows scales the dialogs:
// Qt's Windows plug-in would otherwise make the process DPI-aware by itself, and the dialogs
// would come out at two thirds or half their size.
class HighDpiStartup
{
public:
    // Call before the application object exists; qtScaling is the start-up's high-DPI rule.
    explicit HighDpiStartup(bool qtScaling);
    // Call once the application object exists: nothing started from here on inherits the
    // platform option that kept this process DPI-unaware.
    void applicationCreated();

private:
    bool platformOptionSet = false;
};
