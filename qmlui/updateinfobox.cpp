#include "updateinfobox.h"

#include "qmleventmanager.h"
#include "quickwidget.h"

#include <QDebug>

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
    bridge->sendToQml(QStringLiteral("UpdateInfoBox_setUpdateInfo"), news);
}
