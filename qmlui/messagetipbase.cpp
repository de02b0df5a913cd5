#include "messagetipbase.h"

#include "dialogmanager.h"
#include "globalstyle.h"
#include "qmleventmanager.h"
#include "qmlwidgetcreator.h"
#include "quickwidget.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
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
