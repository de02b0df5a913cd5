// The host's "setUpdate" message as the updater receives it: the text is read as a message, its
// members taken as the update parameters the way the controller passes them on, and the signed
// query built from them and checked for where it may go.
#include "fuzzquiet.h"
#include "messageformat.h"
#include "setupdatemessage.h"
#include "updatemanager.h"

#include <QCryptographicHash>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtMessages();
    static UpdateManager* manager = new UpdateManager; // reused across inputs, as in the program
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const std::optional<SetUpdateMessage> parameters = SetUpdateMessage::fromMessage(jsonTextToMap(text));
    if (!parameters)
        return 0;

    // What the updater took from a message, a host can send again and have read the same way.
    const QVariantMap message = parameters->toMessage();
    const std::optional<SetUpdateMessage> again = SetUpdateMessage::fromMessage(message);
    if (!again || again->toMessage() != message)
        std::abort();

    manager->m_strLang = parameters->language;
    manager->m_strPid = parameters->productId;
    manager->m_strPlatForm = parameters->platform;
    manager->m_strVersion = parameters->installedVersion;
    manager->m_strPackageType = parameters->packageType.value_or(QString());
    manager->m_strServerAddr = parameters->serverAddress;
    const QString url = manager->getUpdateConfig();

    // Every value lands in the query exactly as the host gave it, whatever it holds, and the
    // signature covers that same query.
    const QString address = manager->serverAddress();
    if (address.isEmpty() || (!parameters->serverAddress.isEmpty() && address != parameters->serverAddress))
        std::abort();
    const QString query = "a=u&lang=" + parameters->language + "&pid=" + parameters->productId +
                          "&platform=" + parameters->platform + "&v=" + parameters->installedVersion;
    const QString key = manager->m_strSigningKey.arg(manager->m_strOrganization);
    const QString signature = QString::fromLatin1(
        QCryptographicHash::hash((query + "&key=" + key).toLatin1(), QCryptographicHash::Md5).toHex());
    QString expected = address + "?&" + query + "&verify=" + signature;
    if (!manager->m_strPackageType.isEmpty())
        expected += "&package_type=" + manager->m_strPackageType;
    if (url != expected)
        std::abort();

    // Only a web address with a host is ever asked.
    const QUrl requestUrl(url, QUrl::TolerantMode);
    const QString scheme = requestUrl.scheme();
    if (UpdateManager::addressProblem(requestUrl).isEmpty() &&
        ((scheme != "http" && scheme != "https") || requestUrl.host().isEmpty()))
        std::abort();
    return 0;
}
