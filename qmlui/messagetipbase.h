#pragma once

#include <QDialog>
#include <QElapsedTimer>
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

    // How long a dialog that appeared without being asked for ignores Enter, Return and Space.
    static constexpr int unsolicitedKeyGuardMs = 1000;
    // Marks a dialog that appears without the person asking for it (the offer of a check made in
    // the background). A person typing in another window when it pops up would otherwise accept
    // it with a Return meant for that window: for its first guardMs after each showing, Enter,
    // Return and Space do nothing. Clicks, Tab and a screen reader's press act at once. Dialogs
    // that are not marked respond to the keys at once.
    void setUnsolicited(bool unsolicited, int guardMs = unsolicitedKeyGuardMs);

    // Marks a box that reports a failure: a screen reader announces it as an alert.
    void setAlert(bool alert) { alertBox = alert; }
    bool isAlert() const { return alertBox; }
    // Whether the document shows work under way (its root item's property "busy").
    bool isBusy() const;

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
    // Puts the keyboard focus on the default button, if it shows.
    void focusDefaultButton();
    // Called each time the dialog becomes the window that takes the keyboard.
    void takeKeyboardOnActivation();

    QString qmlSource;
    const int shadowMargin = 5;
    QPoint dragOffset;
    bool dragging = false;
    ButtonType defaultButton = ButtonRight;
    bool alertBox = false;
    // Zero for a dialog that was asked for; see setUnsolicited.
    int keyGuardMs = 0;
    // Started each time the dialog is shown.
    QElapsedTimer shownFor;
};
