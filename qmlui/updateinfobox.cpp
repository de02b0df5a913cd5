#include "updateinfobox.h"

#include "qmleventmanager.h"
#include "quickwidget.h"

#include <QDebug>

namespace {

// Release notes are a few paragraphs. The text view lays out all it is given on the GUI thread,
// and a megabyte without a break point keeps it busy for many seconds, so the dialog shows only
// the beginning of an oversized text.
constexpr int kMaxNotesBytes = 64 * 1024;

QString notesToShow(const QString& news)
{
    const QByteArray utf8 = news.toUtf8();
    if (utf8.size() <= kMaxNotesBytes)
        return news;
    int end = kMaxNotesBytes;
    // Cut before a character whose bytes would be split.
    while (end > 0 && (uchar(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.constData(), end) + QChar(0x2026);
}

} // namespace

UpdateInfoBox::UpdateInfoBox(QWidget* parent)
    : MessageTipBase(QStringLiteral("qrc:/qml/UpdateInfoBox.qml"), parent)
{
}

UpdateInfoBox::~UpdateInfoBox() = default;

void UpdateInfoBox::setUpdateInfo(QVariantHash info)
{
    QmlEventManager* bridge = QmlEventManager::forWidget(quickWidgetOf);
    if (info.contains(QStringLiteral("Version")))
        bridge->sendToQml(QStringLiteral("UpdateInfoBox_setVersion"),
                          info.value(QStringLiteral("Version")).toString());
    if (info.contains(QStringLiteral("Release Date")))
        bridge->sendToQml(QStringLiteral("UpdateInfoBox_setReleasedDate"),
                          info.value(QStringLiteral("Release Date")).toString());
    const QString news = info.value(QStringLiteral("What's News")).toString();
    qDebug().noquote() << "What's News:" << news;
    bridge->sendToQml(QStringLiteral("UpdateInfoBox_setUpdateInfo"), notesToShow(news));
}
