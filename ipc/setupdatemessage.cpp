/*
 * Reads a "setUpdate" map into named members and writes them back under the host's keys. Plain
 * members fall back to empty text or false. The three optional ones are set only when their key is
 * present. The public key is taken only as a string; any other JSON type is recorded as a problem,
 * worded by jsonTypeName.
 */
#include "setupdatemessage.h"

const char* const SetUpdateMessage::code = "setUpdate";

namespace {

// The JSON type a message value came from, as the host wrote it.
QString jsonTypeName(const QVariant& value)
{
    // Gives JSON names for the types QJsonDocument produces and for QStringList and QVariantHash.
    // An invalid variant and a null both read as null.
    switch (value.userType()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return "null";
    case QMetaType::Bool:
        return "a boolean";
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return "an array";
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return "an object";
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return "a number";
    default:
        // Any other type names itself, so a QByteArray value gives "of type QByteArray".
        return QString("of type %1").arg(QString::fromLatin1(value.typeName()));
    }
}

} // namespace

std::optional<SetUpdateMessage> SetUpdateMessage::fromMessage(const QVariantMap& message)
{
    // A message without "code" reads as empty text here, so it is not taken as this message.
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
    // Presence alone decides: a null packageType is set to empty text, and an installTimeout that
    // is not a number reads as 0 through toInt().
    if (message.contains("packageType"))
        parameters.packageType = message.value("packageType").toString();
    if (message.contains("installTimeout"))
        parameters.installTimeout = message.value("installTimeout").toInt();
    if (message.contains("publicKey")) {
        // A key of another JSON type is a mistake, never "no key": read as a text it would be
        // empty, and an empty key turns signature checking off.
        const QVariant key = message.value("publicKey");
        if (key.userType() == QMetaType::QString)
            parameters.publicKey = key.toString();
        else
            parameters.publicKeyProblem = QString("the public key is %1, not a text").arg(jsonTypeName(key));
    }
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
    // publicKeyProblem has no key in the message, so a message written from a rejected key carries
    // neither the key nor the problem.
    if (publicKey)
        message.insert("publicKey", *publicKey);
    return message;
}
