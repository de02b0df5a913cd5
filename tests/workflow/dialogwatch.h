#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class MessageTipBase;

// What a person sees of a dialog at the moment it appears.
struct DialogSighting
{
    QString kind;    // the dialog's class name: "LoadingBox", "UpdateInfoBox", "ProgressBox", "MessageTipBox"
    qint64 atMs = 0; // on the LogCapture clock
    QString text;    // the document's main line ("contextText")
    QString text2;   // its second line ("contextText1")
    QString rightButton;
    QString leftButton;
    QPointer<MessageTipBase> dialog;
};

// Records each dialog the moment it is shown, however briefly, and runs a reaction for it,
// typically a click, a few milliseconds later from whatever event loop is running (the dialogs'
// own modal loops included), once the dialog has been laid out, and only if it is still open.
class DialogWatch : public QObject
{
    Q_OBJECT
public:
    using Reaction = std::function<void(MessageTipBase* dialog, const DialogSighting& sighting)>;

    explicit DialogWatch(Reaction reaction = {}, QObject* parent = nullptr);

    QList<DialogSighting> sightings() const { return m_sightings; }
    // The sightings of one kind, and with `text` as their main line when it is given.
    QList<DialogSighting> sightings(const QString& kind, const QString& text = QString()) const;
    QStringList kinds() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void react();

    Reaction m_reaction;
    QTimer m_timer;
    QList<DialogSighting> m_sightings;
    QList<int> m_pendingReactions;
};

// The visible dialogs of the process.
QList<MessageTipBase*> visibleDialogs();

// A property of the dialog's document, such as "contextText" or "progressValue".
QVariant documentProperty(MessageTipBase* dialog, const char* name);
