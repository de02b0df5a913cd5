#pragma once

#include <string>

// The "verify" value the updater sends with its query, worked out from the received values the
// same way the updater signs them (the same key and organisation word, from the build settings).
std::string querySignature(const std::string& lang, const std::string& pid, const std::string& platform,
                           const std::string& version);
