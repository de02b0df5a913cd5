#pragma once

#include <QProxyStyle>

class QApplication;
class QPalette;

// The widget style of the application: "Fusion" with a fixed dark palette. It governs Qt
// widgets only; the QML documents draw their own colours.
class DarkStyle : public QProxyStyle
{
    Q_OBJECT

public:
    DarkStyle();
    ~DarkStyle() override;

    // The shared base style, fixed by the first call. QProxyStyle takes ownership of its base,
    // so the application makes one DarkStyle only.
    static QStyle* styleBase(QStyle* style = nullptr);

    void polish(QPalette& palette) override;
    void polish(QApplication* app) override;
    using QProxyStyle::polish;
};
