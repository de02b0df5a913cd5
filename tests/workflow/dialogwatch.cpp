/*
 * Records each MessageTipBase dialog as it is shown, and later runs a caller-supplied reaction on
 * it. An application-wide event filter catches the show, reads the dialog's texts from properties
 * of its QML root, stores a sighting and queues its index. A 10 ms timer drains that queue and
 * calls the reaction for dialogs that are still visible. The sightings stay available for queries
 * by kind and text.
 */
#include "dialogwatch.h"

#include "dialogdriver.h"
#include "logcapture.h"
#include "messagetipbase.h"
#include "quickwidget.h"

#include <QApplication>
#include <QEvent>
#include <QQuickItem>

DialogWatch::DialogWatch(Reaction reaction, QObject* parent)
    : QObject(parent), m_reaction(std::move(reaction))
{
    qApp->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, &DialogWatch::react);
    // The timer repeats, and whichever loop is running delivers its timeouts, a dialog's modal
    // loop included, so reactions still happen while exec() blocks.
    m_timer.start(10);
}

QList<DialogSighting> DialogWatch::sightings(const QString& kind, const QString& text) const
{
    QList<DialogSighting> result;
    for (const DialogSighting& sighting : m_sightings) {
        // A null text matches any main line, while an empty but non-null one matches only empty
        // lines.
        if (sighting.kind == kind && (text.isNull() || sighting.text == text))
            result << sighting;
    }
    return result;
}

QStringList DialogWatch::kinds() const
{
    QStringList result;
    for (const DialogSighting& sighting : m_sightings)
        result << sighting.kind;
    return result;
}

bool DialogWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Only the Show sent by show() itself counts, not the window system's spontaneous ones, so a
    // dialog the system hides and shows again is not recorded twice.
    const bool shown = event->type() == QEvent::Show && !event->spontaneous();
    auto* dialog = shown ? qobject_cast<MessageTipBase*>(watched) : nullptr;
    if (dialog) {
        DialogSighting sighting;
        sighting.kind = QString::fromLatin1(dialog->metaObject()->className());
        sighting.atMs = LogCapture::now();
        sighting.text = documentProperty(dialog, "contextText").toString();
        sighting.text2 = documentProperty(dialog, "contextText1").toString();
        sighting.rightButton = documentProperty(dialog, "buttonRightText").toString();
        sighting.leftButton = documentProperty(dialog, "buttonleftText").toString();
        sighting.dialog = dialog;
        m_sightings << sighting;
        // The reaction waits for the timer rather than running here, inside show(), before the
        // dialog is laid out.
        m_pendingReactions << m_sightings.size() - 1;
    }
    return QObject::eventFilter(watched, event);
}

void DialogWatch::react()
{
    // The list is copied and cleared first, so dialogs that a reaction opens are queued for the
    // next tick instead of changing the list being walked.
    const QList<int> pending = m_pendingReactions;
    m_pendingReactions.clear();
    for (int index : pending) {
        const DialogSighting sighting = m_sightings.at(index);
        // The QPointer is null once the dialog is deleted, so a dialog closed before the tick gets
        // no reaction.
        if (m_reaction && sighting.dialog && sighting.dialog->isVisible())
            m_reaction(sighting.dialog, sighting);
    }
}

QList<MessageTipBase*> visibleDialogs()
{
    QList<MessageTipBase*> result;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* dialog = qobject_cast<MessageTipBase*>(window);
        if (dialog && dialog->isVisible())
            result << dialog;
    }
    return result;
}

QVariant documentProperty(MessageTipBase* dialog, const char* name)
{
    QuickWidget* host = dialogdriver::hostOf(dialog);
    QQuickItem* root = host ? host->rootObject() : nullptr;
    // Without a host or a root the QVariant is invalid, and toString() on it gives an empty text.
    return root ? root->property(name) : QVariant();
}
