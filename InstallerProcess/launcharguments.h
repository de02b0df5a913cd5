#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the package must be: the updater's word, checked against the file that is started.
struct PackageExpectation
{
    QByteArray sha256; // 32 raw bytes
    QString md5;       // 32 lower-case hexadecimal digits
    qint64 size = -1;
};

// The launcher's positional arguments, decoded and checked:
//   1 the installer package, 2 the product's executable, 3 Base64 of the style map as JSON,
//   4 the language code, 5 Base64 of {"exeFile": path} as JSON, 6 the time-out in ms,
//   7 Base64 of {"sha256", "md5", "size"} of the package as JSON, with "installerArguments" (an
//     array of texts, for the package's own command line) when there are any, and "version" (the
//     package's version, for the record of the run) when the updater gives it.
// Without the seventh (an older updater) the package cannot be checked, and nothing is run.
class LaunchArguments
{
public:
    static constexpr int expectedCount = 7;

    // `arguments` is the whole command line, program path first. Returns false, with error()
    // saying which argument is wrong and why, when anything cannot be used.
    bool parse(const QStringList& arguments);
    QString error() const { return m_error; }

    QString packagePath() const { return m_packagePath; }
    QString productPath() const { return m_productPath; }
    QVariantMap styleMap() const { return m_styleMap; }
    QString language() const { return m_language; }
    // The program to start again once the package has run: the "exeFile" of argument 5, or the
    // product's executable when that is empty.
    QString restartPath() const;
    QString exeFile() const { return m_exeFile; }
    int timeoutMs() const { return m_timeoutMs; }
    PackageExpectation expectation() const { return m_expectation; }
    // The package's arguments, each passed to it as it is.
    QStringList installerArguments() const { return m_installerArguments; }
    // The package's version, or an empty text when argument 7 gives none.
    QString packageVersion() const { return m_packageVersion; }

private:
    bool fail(const QString& error);
    bool decodeJsonObject(const QString& text, int position, const QString& what, QVariantMap* result);
    bool decodeExpectation(const QString& text);
    bool checkPackage();

    QString m_error;
    QString m_packagePath;
    QString m_productPath;
    QVariantMap m_styleMap;
    QString m_language;
    QString m_exeFile;
    int m_timeoutMs = 0;
    PackageExpectation m_expectation;
    QStringList m_installerArguments;
    QString m_packageVersion;
};
