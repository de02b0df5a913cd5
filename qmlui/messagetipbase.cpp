#include "messagetipbase.h"

#include "dialogmanager.h"
#include "globalstyle.h"
#include "qmleventmanager.h"
#include "qmlwidgetcreator.h"
#include "quickwidget.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantMap>

MessageTipBase::MessageTipBase(QString source, QWidget* parent) : QDialog(parent), qmlSource(source)
{
    // Receivers may sit behind a queued connection.
    qRegisterMetaType<MessageTipBase::ButtonType>("MessageTipBase::ButtonType");
    setWindowFlags(Qt::Tool | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint |
                   Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TranslucentBackground, true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);

    quickWidgetOf = QmlWidgetCreator::createQmlWidget(qmlSource, this);

    static const QString shadowKey = QStringLiteral("对话框边框投影颜色");
    const QVariant shadowValue = GlobalStyle::instance()->getVariant(shadowKey, QVariant());
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(3.4);
    shadow->setOffset(0.0, 0.0);
    shadow->setColor(shadowValue.isValid() ? QColor(shadowValue.toString()) : QColor(8, 0, 25, 76));
    quickWidgetOf->setGraphicsEffect(shadow);

    layout->addWidget(quickWidgetOf, 0, Qt::Alignment());

    QmlEventManager* bridge = QmlEventManager::forWidget(quickWidgetOf);
    bridge->sendToQml(QStringLiteral("MessageBox"), QVariantMap{{"event", "setMaxValue"}, {"value", 0}});
    connect(
        bridge, &QmlEventManager::emitWidgetEvent, bridge,
        [this](const QString& eventName, const QVariant&) {
            if (eventName == QLatin1String("buttonRight"))
                emit buttonEvent(ButtonRight);
            else if (eventName == QLatin1String("buttonLeft"))
                emit buttonEvent(ButtonLeft);
            else if (eventName == QLatin1String("buttonMiddle"))
                emit buttonEvent(ButtonMiddle);
        },
        Qt::DirectConnection);
    // Every event may change a text the window's title is made of.
    connect(bridge, &QmlEventManager::emitQmlEvent, this, [this] { updateWindowTitle(); });
    updateWindowTitle();
    qApp->installEventFilter(this);
    // However the window came to the front: the window system, a click, or our own request.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window && window == windowHandle())
            takeKeyboardOnActivation();
    });

    DialogManager::instance()->addDialog(this);
}

MessageTipBase::~MessageTipBase()
{
    DialogManager::instance()->removeDialog(this);
}

void MessageTipBase::setContentSize(int w, int h)
{
    setFixedSize(w + 2 * shadowMargin, h + 2 * shadowMargin);
}

namespace {

// Whether the person's latest press was a key rather than a mouse button. A dialog that opens
// then shows the focus ring on its default button at once, as the next step of a road taken
// with the keyboard; after a click it opens looking as it always has.
bool lastPressFromKeyboard = false;

QString objectNameOf(MessageTipBase::ButtonType type)
{
    switch (type) {
    case MessageTipBase::ButtonRight:
        return QStringLiteral("buttonRight");
    case MessageTipBase::ButtonMiddle:
        return QStringLiteral("buttonMiddle");
    case MessageTipBase::ButtonLeft:
        return QStringLiteral("buttonLeft");
    }
    return QString();
}

} // namespace

void MessageTipBase::setDefaultButton(ButtonType type)
{
    defaultButton = type;
}

void MessageTipBase::setUnsolicited(bool unsolicited, int guardMs)
{
    keyGuardMs = unsolicited ? guardMs : 0;
}

void MessageTipBase::focusDefaultButton()
{
    quickWidgetOf->setFocus(Qt::ActiveWindowFocusReason);
    QQuickItem* root = quickWidgetOf->rootObject();
    QQuickItem* button = root ? root->findChild<QQuickItem*>(objectNameOf(defaultButton)) : nullptr;
    if (button && button->isVisible()) {
        button->setProperty("focusFromKeyboard", lastPressFromKeyboard);
        button->forceActiveFocus(Qt::ActiveWindowFocusReason);
    }
}

void MessageTipBase::takeKeyboardOnActivation()
{
    // On Windows the host widget is handed the focus as soon as the system brings the window to
    // the front, before Qt makes it the focus window. The scene turns that focus down, since its
    // window is not the focus window yet, and Qt's own activation that follows does not repeat it
    // to a widget that already has the focus: no item would hold the keyboard, and Return and Tab
    // would go nowhere. Now that the window is the focus window, the scene takes it. A part the
    // person moved to with Tab keeps it when the dialog comes back to the front.
    const QQuickItem* current = quickWidgetOf->quickWindow()->activeFocusItem();
    if (current && current != quickWidgetOf->quickWindow()->contentItem())
        return;
    focusDefaultButton();
}

bool MessageTipBase::isBusy() const
{
    const QQuickItem* root = quickWidgetOf->rootObject();
    return root && root->property("busy").toBool();
}

void MessageTipBase::updateWindowTitle()
{
    QQuickItem* root = quickWidgetOf->rootObject();
    if (!root)
        return;
    const QString title =
        QQmlProperty(root, QStringLiteral("Accessible.name"), qmlContext(root)).read().toString();
    if (title != windowTitle())
        setWindowTitle(title);
}

void MessageTipBase::mousePressEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && !isMaximized()) {
        dragOffset = event->globalPos() - frameGeometry().topLeft();
        dragging = true;
    }
    event->accept();
}

void MessageTipBase::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    event->accept();
}

void MessageTipBase::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        move(event->globalPos() - dragOffset);
    event->accept();
}

void MessageTipBase::keyPressEvent(QKeyEvent* event)
{
    // A dialog of the updater closes through its buttons only.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageTipBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    shownFor.start();
    // The dialog takes the keyboard, as a dialog that pops up does, with the focus on its default
    // button. A kept dialog shown again starts there again.
    activateWindow();
    focusDefaultButton();
    // Windows shows a tool window without activating it, and an activation asked for here, before
    // the native window is visible, is lost: without this the dialog waits for a click before it
    // hears a key. Ask again once the window is on screen.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            activateWindow();
    });
}

bool MessageTipBase::eventFilter(QObject* watched, QEvent* event)
{
    // The keys that activate a button go to the host widget, which has the keyboard focus; a
    // dialog that popped up unasked swallows them there for its first moments.
    if (watched == quickWidgetOf && keyGuardMs > 0 &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool activates = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        if (activates && shownFor.isValid() && shownFor.elapsed() < keyGuardMs)
            return true;
    }
    if (event->type() == QEvent::KeyPress)
        lastPressFromKeyboard = true;
    else if (event->type() == QEvent::MouseButtonPress)
        lastPressFromKeyboard = false;
    return QDialog::eventFilter(watched, event);
}
