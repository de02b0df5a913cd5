#pragma once

#include <string>

// The "verify" value the updater sends with its query, worked out from the received values the
// way the updater signs them: the query as plain text, then "&key=" and the signing key whose
// placeholder the organisation word fills. Empty key and word mean those of the build settings.
std::string querySignature(const std::string& lang, const std::string& pid, const std::string& platform,
                           const std::string& version, const std::string& signingKey = std::string(),
                           const std::string& organizationWord = std::string());
