#include "setupdatemessage.h"

const char* const SetUpdateMessage::code = "setUpdate";

std::optional<SetUpdateMessage> SetUpdateMessage::fromMessage(const QVariantMap& message)
{
    if (message.value("code").toString() != code)
        return std::nullopt;
    SetUpdateMessage parameters;
    parameters.copyInstallPath = message.value("copyInstallPath").toString();
    parameters.language = message.value("strLang").toString();
    parameters.productId = message.value("strPid").toString();
    parameters.platform = message.value("strPlatForm").toString();
    parameters.installedVersion = message.value("strVersion").toString();
    parameters.serverAddress = message.value("strServerAddr").toString();
    parameters.mandatoryCheck = message.value("isMandatoryCheck").toBool();
    parameters.directInstallation = message.value("isDirectInstallation").toBool();
    parameters.exePath = message.value("exePath").toString();
    parameters.visibleCheck = message.value("isCheck").toBool();
    if (message.contains("packageType"))
        parameters.packageType = message.value("packageType").toString();
    if (message.contains("installTimeout"))
        parameters.installTimeout = message.value("installTimeout").toInt();
    if (message.contains("publicKey"))
        parameters.publicKey = message.value("publicKey").toString();
    return parameters;
}

QVariantMap SetUpdateMessage::toMessage() const
{
    QVariantMap message{{"code", code},
                        {"copyInstallPath", copyInstallPath},
                        {"strLang", language},
                        {"strPid", productId},
                        {"strPlatForm", platform},
                        {"strVersion", installedVersion},
                        {"strServerAddr", serverAddress},
                        {"isMandatoryCheck", mandatoryCheck},
                        {"isDirectInstallation", directInstallation},
                        {"exePath", exePath},
                        {"isCheck", visibleCheck}};
    if (packageType)
        message.insert("packageType", *packageType);
    if (installTimeout)
        message.insert("installTimeout", *installTimeout);
    if (publicKey)
        message.insert("publicKey", *publicKey);
    return message;
}
