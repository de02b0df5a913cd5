#pragma once

#include <QFont>

// The application font the dialogs are drawn with: "Microsoft YaHei" at 12 points, normal
// weight. A machine without that family takes "Segoe UI", then the system's own UI font: never
// whichever family the font database happens to list first.
QFont dialogFont();
