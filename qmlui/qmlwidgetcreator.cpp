/*
 * Builds a transparent, frameless host widget for a QML document. It sets the view up and
 * publishes the widget, its bridge, the style and any extra objects to the document. It then adds
 * the picture provider and loads the document between the accessibility hooks, giving the widget
 * its parent only at the end.
 */
#include "qmlwidgetcreator.h"

#include "globalstyle.h"
#include "imagemodule.h"
#include "qmleventmanager.h"
#include "qmluiresources.h"
#include "quickwidget.h"
#include "quickwidgetaccessible.h"
#include "scopetrace.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

QuickWidget* QmlWidgetCreator::createQmlWidget(QString source, QHash<QString, QObject*> contextProperties,
                                               QWidget* parent)
{
    ScopeTrace trace("QmlWidgetCreator::createQmlWidget");
    initQmlUiResources();

    auto* widget = new QuickWidget();
    // Keeps the scene's OpenGL context while the window is hidden, and clears before each frame so
    // the transparent clear colour shows through.
    widget->quickWindow()->setPersistentOpenGLContext(true);
    widget->quickWindow()->setClearBeforeRendering(true);
    widget->setWindowFlag(Qt::FramelessWindowHint, true);
    widget->setClearColor(Qt::transparent);
    widget->setAttribute(Qt::WA_AlwaysStackOnTop, true);
    widget->setResizeMode(QQuickWidget::SizeRootObjectToView);

    QQmlContext* context = widget->rootContext();
    context->setContextProperty(QStringLiteral("quickWidget"), widget);
    context->setContextProperty(QStringLiteral("eventManager"), QmlEventManager::forWidget(widget));
    // No source yet, so this is null; the documents anchor to it and are sized by the view.
    context->setContextProperty(QStringLiteral("quickRoot"), static_cast<QObject*>(widget->rootObject()));
    context->setContextProperty(QStringLiteral("globalStyle"), GlobalStyle::instance());
    for (auto it = contextProperties.cbegin(); it != contextProperties.cend(); ++it)
        context->setContextProperty(it.key(), it.value());

    registerImageProvider(widget->engine());

    QuickWidgetAccessible::attach(widget);
    // Accessibility is attached before the source loads, and ignored items are silenced after it,
    // once the document's items exist.
    widget->setSource(QUrl(source));
    QuickWidgetAccessible::silenceIgnoredItems(widget);
    widget->setParent(parent);
    return widget;
}

QuickWidget* QmlWidgetCreator::createQmlWidget(QString source, QWidget* parent)
{
    return createQmlWidget(source, QHash<QString, QObject*>(), parent);
}
