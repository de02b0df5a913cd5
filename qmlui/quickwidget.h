#pragma once

#include <QImage>
#include <QQuickWidget>
#include <QSize>

// Host widget of one QML document. While disabled through its own setEnabled it shows a still
// picture of the scene and stops the scene window, so a dialog under a modal one costs nothing.
class QuickWidget : public QQuickWidget
{
    Q_OBJECT

public:
    explicit QuickWidget(QWidget* parent = nullptr);
    ~QuickWidget() override;

public slots:
    // Hides QWidget::setEnabled for calls through this class and through the meta-object.
    void setEnabled(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage frozenFrame;
    QSize lastSize;
};
