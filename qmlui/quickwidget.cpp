/*
 * Freezes the hosted scene while the widget is disabled. Disabling grabs the last rendered frame
 * and hides the scene window, after which painting only draws that still image stretched over the
 * widget and resizes are merely recorded. Enabling shows the window again and replays the last
 * recorded size, so the scene catches up with the widget.
 */
#include "quickwidget.h"

#include "scopetrace.h"

#include <QPainter>
#include <QQuickWindow>
#include <QResizeEvent>

QuickWidget::QuickWidget(QWidget* parent) : QQuickWidget(parent) {}

QuickWidget::~QuickWidget() = default;

void QuickWidget::setEnabled(bool enabled)
{
    ScopeTrace trace("QuickWidget::setEnabled");
    const bool wasEnabled = isEnabled();
    // Acts only on a real change of state, so a repeated call neither grabs a new frame nor
    // replays a resize.
    if (!enabled && wasEnabled) {
        QWidget::setEnabled(false);
        frozenFrame = grabFramebuffer();
        quickWindow()->setVisible(false);
    } else if (enabled && !wasEnabled) {
        QWidget::setEnabled(true);
        quickWindow()->setVisible(true);
        // The widget may have been resized while frozen; the scene only learns it now.
        QResizeEvent resize(lastSize, lastSize);
        QQuickWidget::resizeEvent(&resize);
    }
}

void QuickWidget::paintEvent(QPaintEvent* event)
{
    ScopeTrace trace("QuickWidget::paintEvent");
    if (isEnabled()) {
        QQuickWidget::paintEvent(event);
        return;
    }
    {
        QPainter painter(this);
        painter.drawImage(rect(), frozenFrame);
    }
    QWidget::paintEvent(event);
}

void QuickWidget::resizeEvent(QResizeEvent* event)
{
    ScopeTrace trace("QuickWidget::resizeEvent");
    if (isEnabled())
        QQuickWidget::resizeEvent(event);
    // Recorded in both states, so the resize replayed on enabling carries the newest size.
    lastSize = event->size();
}
