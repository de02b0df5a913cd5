#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class QuickWidget;

// A frameless, always-on-top dialog with a soft drop shadow that hosts one QML document and
// turns the document's button clicks into buttonEvent. It is dragged by any press that the
// document does not take (its title strip and the shadow margin).
class MessageTipBase : public QDialog
{
    Q_OBJECT

public:
    enum ButtonType
    {
        ButtonRight = 0,
        ButtonMiddle = 1,
        ButtonLeft = 2
    };
    Q_ENUM(ButtonType)

    MessageTipBase(QString qmlSource, QWidget* parent);
    ~MessageTipBase() override;

    // Fixes the window at the content size plus the shadow margin on every side.
    void setContentSize(int w, int h);
    // The button that has the keyboard focus whenever the dialog opens; the right one unless
    // told otherwise.
    void setDefaultButton(ButtonType type);

signals:
    void buttonEvent(MessageTipBase::ButtonType type);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QuickWidget* quickWidgetOf = nullptr;

private:
    // The window's title, which is also its name for a screen reader: the document's own name.
    void updateWindowTitle();

    QString qmlSource;
    const int shadowMargin = 5;
    QPoint dragOffset;
    bool dragging = false;
    ButtonType defaultButton = ButtonRight;
};
