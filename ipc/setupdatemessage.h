#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The "setUpdate" message: the update parameters the host gives the updater, which then checks
// for an update. Every member is read as the host's own word, so a member that is missing or of
// another type reads as an empty text or false; the three optional ones are left out of the
// message unless they are set.
class SetUpdateMessage
{
public:
    static const char* const code;

    QString copyInstallPath;            // "copyInstallPath": where the launcher's folder is copied to
    QString language;                   // "strLang": the language of the update query
    QString productId;                  // "strPid"
    QString platform;                   // "strPlatForm"
    QString installedVersion;           // "strVersion"
    QString serverAddress;              // "strServerAddr": the update query's address
    bool mandatoryCheck = false;        // "isMandatoryCheck": offer even a version declined before
    bool directInstallation = false;    // "isDirectInstallation": install without asking
    QString exePath;                    // "exePath": the product's executable
    bool visibleCheck = false;          // "isCheck": the user asked for this check
    std::optional<QString> packageType; // "packageType"
    std::optional<int> installTimeout;  // "installTimeout", a number of ms
    std::optional<QString> publicKey;   // "publicKey": base64 of the Ed25519 key descriptions are signed with
    // Set when "publicKey" is present but not a text (null, an array, an object, a number, a
    // boolean): such a key must refuse everything. Not part of toMessage().
    QString publicKeyProblem;

    // Nothing unless the message's "code" is "setUpdate".
    static std::optional<SetUpdateMessage> fromMessage(const QVariantMap& message);

    // The message, "code" included.
    QVariantMap toMessage() const;
};
