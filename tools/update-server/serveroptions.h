#pragma once

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// What the reference server was asked to serve and how it should misbehave.
struct ServerOptions
{
    int port = 0;
    std::string descriptionFile;
    // Served under "SignedDescription" in answers that say "NeedUpdate" 0.
    std::string signedDescriptionFile;
    std::string packagesDir;

    int redirectStatus = 0;
    // A path of this server, or an absolute http(s) address of another one.
    std::string redirectTo = "/update/moved";
    bool redirectsElsewhere() const
    {
        return redirectTo.rfind("http://", 0) == 0 || redirectTo.rfind("https://", 0) == 0;
    }

    int delayMs = 0;
    int64_t stallAfter = -1;
    int64_t dropAfter = -1;
    bool ignoreRange = false;
    bool exitWithParent = false;
    std::vector<std::string> faultPaths;
    int64_t faultTimes = -1;
    // Package bodies go out no faster than this many bytes a second; 0 is as fast as possible.
    int64_t rateBytesPerSecond = 0;
    // Both set: the server speaks TLS with this certificate chain and key (PEM files).
    std::string tlsCert;
    // The address to listen on; a test may give another address of this machine.
    std::string listenAddress = "127.0.0.1";
    std::string tlsKey;
    // The query's signature is checked with these; empty: the build settings' key and word.
    std::string signingKey;
    std::string organizationWord;

    // Reads the command line; prints help or the error and exits on a bad one.
    static ServerOptions fromArguments(const QStringList& arguments);
};
