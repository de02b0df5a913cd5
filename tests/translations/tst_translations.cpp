/*
 * Checks the updater's compiled translation catalogues, loaded from the resource tree by language
 * code, against one table of the messages they may hold. The table kMessages drives most cases:
 * each catalogue must give its messages a text, hold nothing outside the table, keep each %1
 * placeholder, leave no English behind, and set Qt's layout-direction text only for a
 * right-to-left language. The English catalogue is compared text for text with the table, and the
 * test catalogue must be built from other catalogues' texts with a '#' appended. The data
 * functions turn the code lists into one row per catalogue.
 */
#include "compiledcatalogue.h"

#include <QCoreApplication>
#include <QMultiHash>
#include <QSet>
#include <QTranslator>
#include <QtTest>

namespace {

// Plain C strings so the table can be a constant array; source is the key a catalogue is searched
// by, and english is the text the en catalogue must return.
struct Message
{
    const char* context;
    const char* source;
    const char* english;
};

// Every message a catalogue may hold, with the text the English catalogue gives it.
const Message kMessages[] = {
    {"FramelessWindow", "Lumora toolkit", "Lumora toolkit"},
    {"LoadingBox", "Cancel", "Cancel"},
    {"LoadingBox", "Checking for updatable version", "Check for Updates"},
    {"LoadingBox", "Checking for updates", "Checking for updates"},
    {"ProgressBox", "Cancel", "Cancel"},
    {"ProgressBox", "Downloading...", "Downloading..."},
    {"ProgressBox", "Time left ", "Time remaining"},
    {"QObject", "Already the latest version", "You are using the latest version"},
    {"QObject", "Another update of this product is already running.",
     "Another update of this product is already running."},
    {"QObject", "Continue", "Continue"},
    {"QObject", "Current version", "Current version"},
    {"QObject", "Download Complete!", "Download complete!"},
    {"QObject", "Download failed!", "Download failed!"},
    {"QObject", "Installation requires a restart of the program, do you want to continue?",
     "Installation requires a program restart, are you sure you want to continue?"},
    {"QObject", "Later", "Later"},
    {"QObject", "OK", "OK"},
    {"QObject", "Please make sure your network connection is working and try again.",
     "Network connection failed. Please check your network connection."},
    {"QObject", "Quit", "Quit"},
    {"QObject", "Retry", "Try Again"},
    {"QObject", "The installer could not be started.", "The installer could not be started."},
    {"QObject", "The update cannot be kept safely in %1: another user owns it or can change it.",
     "The update cannot be kept safely in %1: another user owns it or can change it."},
    {"QObject", "The update package could not be verified.", "The update package could not be verified."},
    {"QObject", "The update server did not describe the update completely.",
     "The update server did not describe the update completely."},
    {"QObject", "There is not enough free disk space.", "There is not enough free disk space."},
    {"QObject", "Update check failed!", "Update check failed!"},
    {"TrayWidget", "Home", "Home"},
    {"TrayWidget", "Quit", "Quit"},
    {"UpdateInfoBox", "A new version is available.", "A new version is available."},
    {"UpdateInfoBox", "Close", "Close"},
    {"UpdateInfoBox", "Release notes", "Release notes"},
    {"UpdateInfoBox", "Released Date", "Release Date"},
    {"UpdateInfoBox", "Software updata", "Software Update"},
    {"UpdateInfoBox", "Update", "Update"},
    {"UpdateInfoBox", "Version", "Version"},
    {"VersionUpdate", "%1 minutes", "%1 minute(s)"},
    {"VersionUpdate", "%1 seconds", "%1 second(s)"},
    {"VersionUpdate", "1 minute", "1 minute"},
    {"VersionUpdate", "1 second", "1 second"},
    {"VersionUpdate", "about %1 hours", "about %1 hour(s)"},
    {"VersionUpdate", "about one hour", "about one hour"},
};

// Qt's writing-direction switch, read by the application with this comment; only a catalogue of a
// language written right to left holds it.
const char* const kDirectionContext = "QGuiApplication";
const char* const kDirectionSource = "QT_LAYOUT_DIRECTION";
// Passed as the disambiguation, so the lookup names the same entry as Qt's own direction string.
const char* const kDirectionComment =
    "Translate this string to the string 'LTR' in left-to-right languages or to 'RTL' in right-to-left "
    "languages (such as Hebrew and Arabic) to get proper widget layout.";
// Each code here must return "RTL" for the direction message; the other catalogues must return
// nothing for it.
const QStringList kRightToLeftCodes = {"ar"};

// Catalogues with the toolkit's frame name, and the ones without it.
const QStringList kFullCodes = {"ar", "br", "cn", "de", "en", "es", "fr", "jp", "ru", "tw", "test"};
// Only the kFullCodes catalogues hold the FramelessWindow message, and these codes must lack it
// (see holds). allCodes joins the two lists into the list the data functions walk.
const QStringList kShortCodes = {"cz", "hi", "id", "it", "kr", "my", "nl", "se", "th", "tr"};

QStringList allCodes()
{
    return kFullCodes + kShortCodes;
}

// The catalogues written in a language of their own, as opposed to English and the test one.
QStringList translatedCodes()
{
    QStringList codes = allCodes();
    codes.removeAll(QStringLiteral("en"));
    codes.removeAll(QStringLiteral("test"));
    return codes;
}

QString cataloguePath(const QString& code)
{
    // The ":" prefix makes QTranslator read the compiled resource. An unknown or empty code gives
    // a path with no file behind it, so load fails, as loadByLanguageCode expects.
    return QStringLiteral("://resources/languages/%1.qm").arg(code);
}

// True for every message but the FramelessWindow one, which only kFullCodes catalogues hold; for
// "cz" with context "FramelessWindow" it returns false.
bool holds(const QString& code, const Message& message)
{
    return qstrcmp(message.context, "FramelessWindow") != 0 || kFullCodes.contains(code);
}

QString messageName(const Message& message)
{
    // Row name and failure label such as LoadingBox/"Cancel"; the context tells apart messages
    // that share a source.
    return QStringLiteral("%1/\"%2\"").arg(QLatin1String(message.context), QString::fromUtf8(message.source));
}

// A translation may equal the English source only where the language really writes the word
// that way; anywhere else it means English was left in the catalogue.
bool languageSpellsItTheSame(const QString& code, const QString& source)
{
    // Pairs of language code and source whose translation may equal the source; a QMultiHash lets
    // one code hold several words, as fr does.
    static const QMultiHash<QString, QString> sameWords = {
        {"de", "Version"},    {"fr", "Version"},  {"se", "Version"},
        {"fr", "%1 minutes"}, {"fr", "1 minute"}, {"nl", "Later"},
    };
    // "OK" passes for every language.
    return source == QLatin1String("OK") || sameWords.contains(code, source);
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void loadByLanguageCode_data();
    void loadByLanguageCode();
    void englishCatalogue_data();
    void englishCatalogue();
    void applicationShowsTheInstalledLanguage_data();
    void applicationShowsTheInstalledLanguage();
    void catalogueTranslatesItsMessages_data();
    void catalogueTranslatesItsMessages();
    void compiledCatalogueHoldsNothingElse_data();
    void compiledCatalogueHoldsNothingElse();
    void noEnglishLeftInTranslations_data();
    void noEnglishLeftInTranslations();
    void placeholdersKept_data();
    void placeholdersKept();
    void testCatalogueMarksBorrowedTexts();
    void writingDirection_data();
    void writingDirection();
};

void TranslationsTest::loadByLanguageCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("language");

    // QTranslator::language() reports the language recorded inside the catalogue; the test
    // catalogue records none, so its row expects an empty string.
    const QHash<QString, QString> languages = {
        {"ar", "ar"},        {"br", "pt_BR"}, {"cn", "zh_CN"}, {"cz", "cs_CZ"}, {"de", "de_DE"},
        {"en", "en_US"},     {"es", "es_ES"}, {"fr", "fr_FR"}, {"hi", "hi_IN"}, {"id", "id_ID"},
        {"it", "it_IT"},     {"jp", "ja_JP"}, {"kr", "ko_KR"}, {"my", "ms_MY"}, {"nl", "nl_NL"},
        {"ru", "ru_RU"},     {"se", "sv_SE"}, {"th", "th_TH"}, {"tr", "tr_TR"}, {"tw", "zh_TW"},
        {"test", QString()},
    };
    for (const QString& code : allCodes())
        QTest::newRow(qPrintable(code)) << code << true << languages.value(code);
    // A failed load leaves the translator empty and its language empty.
    QTest::newRow("unknown code") << QStringLiteral("xx") << false << QString();
    QTest::newRow("empty code") << QString() << false << QString();
}

void TranslationsTest::loadByLanguageCode()
{
    QFETCH(QString, code);
    QFETCH(bool, loads);
    QFETCH(QString, language);

    QTranslator translator;
    QCOMPARE(translator.load(cataloguePath(code)), loads);
    QCOMPARE(translator.isEmpty(), !loads);
    QCOMPARE(translator.language(), language);
}

void TranslationsTest::englishCatalogue_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");

    for (const Message& message : kMessages)
        QTest::newRow(qPrintable(messageName(message)))
            << message.context << message.source << QString::fromUtf8(message.english);
}

void TranslationsTest::englishCatalogue()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, english);

    QTranslator translator;
    // The keys go back to 8-bit strings because QTranslator::translate takes const char*; the
    // source goes through UTF-8, the encoding the table's strings are read with.
    QVERIFY(translator.load(cataloguePath(QStringLiteral("en"))));
    QCOMPARE(translator.translate(qPrintable(context), source.toUtf8().constData()), english);
}

// The start-up sequence: load the catalogue the host names, install it only if it loaded, and
// let the texts be translated where they are made.
void TranslationsTest::applicationShowsTheInstalledLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");

    QTest::newRow("en busy box") << "en"
                                 << "LoadingBox"
                                 << "Checking for updatable version"
                                 << "Check for Updates";
    QTest::newRow("en update box title") << "en"
                                         << "UpdateInfoBox"
                                         << "Software updata"
                                         << "Software Update";
    QTest::newRow("en time-left line") << "en"
                                       << "ProgressBox"
                                       << "Time left "
                                       << "Time remaining";
    QTest::newRow("cz update box title") << "cz"
                                         << "UpdateInfoBox"
                                         << "Software updata"
                                         << "Aktualizace softwaru";
    QTest::newRow("cz frame name stays in English") << "cz"
                                                    << "FramelessWindow"
                                                    << "Lumora toolkit"
                                                    << "Lumora toolkit";
    QTest::newRow("unknown code busy box") << "xx"
                                           << "LoadingBox"
                                           << "Checking for updatable version"
                                           << "Checking for updatable version";
    QTest::newRow("unknown code update box title") << "xx"
                                                   << "UpdateInfoBox"
                                                   << "Software updata"
                                                   << "Software updata";
    QTest::newRow("empty code time-left line") << ""
                                               << "ProgressBox"
                                               << "Time left "
                                               << "Time left ";
}

void TranslationsTest::applicationShowsTheInstalledLanguage()
{
    QFETCH(QString, code);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, shown);

    QTranslator translator;
    // Installs only after a successful load, as the start-up sequence does; for "xx" or "" nothing
    // is installed, so translate hands back the source unchanged, as those rows expect.
    if (translator.load(cataloguePath(code)))
        QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(QCoreApplication::translate(qPrintable(context), source.toUtf8().constData()), shown);
    // Removed so the next row starts with no catalogue installed.
    QCoreApplication::removeTranslator(&translator);
}

void TranslationsTest::catalogueTranslatesItsMessages_data()
{
    QTest::addColumn<QString>("code");
    for (const QString& code : allCodes())
        QTest::newRow(qPrintable(code)) << code;
}

// Every message of the table has a text in every catalogue, except the frame name in the
// catalogues that lack it, where the lookup must come back empty.
void TranslationsTest::catalogueTranslatesItsMessages()
{
    QFETCH(QString, code);

    QTranslator translator;
    QVERIFY(translator.load(cataloguePath(code)));
    for (const Message& message : kMessages) {
        // translate returns an empty string when the catalogue lacks the message, so emptiness
        // shows both presence and absence.
        const QString text = translator.translate(message.context, message.source);
        if (holds(code, message))
            QVERIFY2(!text.isEmpty(), qPrintable(messageName(message) + " has no text"));
        else
            QVERIFY2(text.isEmpty(), qPrintable(messageName(message) + " should not be there: " + text));
    }
}

void TranslationsTest::compiledCatalogueHoldsNothingElse_data()
{
    // The same one-row-per-catalogue data.
    catalogueTranslatesItsMessages_data();
}

void TranslationsTest::compiledCatalogueHoldsNothingElse()
{
    QFETCH(QString, code);

    QList<CompiledMessage> compiled;
    QString error;
    // A QTranslator can only look up keys it is given, so the compiled file is read back whole to
    // find messages outside the table.
    QVERIFY2(readCompiledCatalogue(cataloguePath(code), &compiled, &error), qPrintable(error));

    QSet<QPair<QString, QString>> expected;
    for (const Message& message : kMessages) {
        if (holds(code, message))
            expected.insert({QString::fromUtf8(message.context), QString::fromUtf8(message.source)});
    }
    // Right-to-left catalogues also carry Qt's direction message, which kMessages does not list.
    if (kRightToLeftCodes.contains(code))
        expected.insert({QString::fromLatin1(kDirectionContext), QString::fromLatin1(kDirectionSource)});

    QSet<QPair<QString, QString>> found;
    QStringList unexpected;
    for (const CompiledMessage& message : qAsConst(compiled)) {
        const QPair<QString, QString> key{message.context, message.source};
        // A key seen twice counts as unexpected even when the table has it, so repeats fail as
        // well as strangers.
        if (!expected.contains(key) || found.contains(key))
            unexpected << QStringLiteral("%1/\"%2\"").arg(message.context, message.source);
        found.insert(key);
        QVERIFY2(!message.translation.isEmpty(), qPrintable(message.source + " compiled without text"));
    }
    QStringList missing;
    for (const auto& key : qAsConst(expected)) {
        if (!found.contains(key))
            missing << QStringLiteral("%1/\"%2\"").arg(key.first, key.second);
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable("extra or repeated: " + unexpected.join(", ")));
    QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing.join(", ")));
    // A final cross-check of the number of compiled entries against the number of expected keys.
    QCOMPARE(compiled.size(), expected.size());
}

void TranslationsTest::noEnglishLeftInTranslations_data()
{
    QTest::addColumn<QString>("code");
    for (const QString& code : translatedCodes())
        QTest::newRow(qPrintable(code)) << code;
}

void TranslationsTest::noEnglishLeftInTranslations()
{
    QFETCH(QString, code);

    QTranslator translator;
    QVERIFY(translator.load(cataloguePath(code)));
    for (const Message& message : kMessages) {
        if (!holds(code, message))
            continue;
        const QString source = QString::fromUtf8(message.source);
        const QString text = translator.translate(message.context, message.source);
        // Checked before the comparisons, so an allowed spelling such as fr "Version" skips both
        // checks below.
        if (languageSpellsItTheSame(code, source))
            continue;
        // Compared with both the source and the English catalogue's text, since either one left in
        // place shows an untranslated entry; for "Retry" both "Retry" and "Try Again" are
        // rejected.
        QVERIFY2(text != source && text != QString::fromUtf8(message.english),
                 qPrintable(messageName(message) + " left in English: " + text));
        // '#' is the test catalogue's mark, so finding it here means a test text ended up in a
        // real catalogue.
        QVERIFY2(!text.contains(QLatin1Char('#')), qPrintable(messageName(message) + " is marked: " + text));
    }
}

void TranslationsTest::placeholdersKept_data()
{
    catalogueTranslatesItsMessages_data();
}

void TranslationsTest::placeholdersKept()
{
    QFETCH(QString, code);

    QTranslator translator;
    QVERIFY(translator.load(cataloguePath(code)));
    int withPlaceholder = 0;
    for (const Message& message : kMessages) {
        // Only sources holding %1 are checked. The translation must keep exactly one, because
        // QString::arg fills every copy of the lowest marker: a dropped one would lose the number
        // and a doubled one would repeat it.
        if (!QByteArray(message.source).contains("%1"))
            continue;
        ++withPlaceholder;
        const QString text = translator.translate(message.context, message.source);
        QVERIFY2(text.count(QStringLiteral("%1")) == 1, qPrintable(messageName(message) + ": " + text));
        // Filling with 42 must leave no '%', so any other marker left unfilled fails the row.
        const QString filled = text.arg(42);
        QVERIFY2(filled.contains(QStringLiteral("42")) && !filled.contains(QLatin1Char('%')),
                 qPrintable(messageName(message) + " fills to " + filled));
    }
    // Four table entries carry %1; the count fails if the table loses one and this test quietly
    // checks fewer.
    QCOMPARE(withPlaceholder, 4);
}

// The test catalogue shows at a glance which texts went through translation: each one is a
// text of some other catalogue, from a mix of languages, with "#" at the end.
void TranslationsTest::testCatalogueMarksBorrowedTexts()
{
    QTranslator marked;
    QVERIFY(marked.load(cataloguePath(QStringLiteral("test"))));

    QHash<QString, QSharedPointer<QTranslator>> others;
    QStringList otherCodes = allCodes();
    otherCodes.removeAll(QStringLiteral("test"));
    for (const QString& code : qAsConst(otherCodes)) {
        // Held through shared pointers because a QTranslator is a QObject and cannot be copied
        // into the hash by value.
        others.insert(code, QSharedPointer<QTranslator>::create());
        QVERIFY(others.value(code)->load(cataloguePath(code)));
    }

    QSet<QString> lenders;
    for (const Message& message : kMessages) {
        const QString text = marked.translate(message.context, message.source);
        QVERIFY2(text.endsWith(QLatin1Char('#')), qPrintable(messageName(message) + ": " + text));
        // chopped(1) removes the trailing '#'; what remains must be a non-empty text taken as it
        // stands from another catalogue.
        const QString borrowed = text.chopped(1);
        QVERIFY2(!borrowed.isEmpty(), qPrintable(messageName(message) + " is only a mark"));
        bool found = false;
        for (const QString& code : qAsConst(otherCodes)) {
            // Every other catalogue is checked, and each one giving the same text counts as a
            // lender, so a text shared by several languages credits all of them.
            if (others.value(code)->translate(message.context, message.source) == borrowed) {
                lenders.insert(code);
                found = true;
            }
        }
        QVERIFY2(found, qPrintable(messageName(message) + " borrows from no catalogue: " + text));
    }
    // At least five distinct lenders are required, so a test catalogue copied from a single
    // language fails.
    QVERIFY2(lenders.size() >= 5, "the test catalogue should mix several languages");
}

void TranslationsTest::writingDirection_data()
{
    catalogueTranslatesItsMessages_data();
}

// Qt turns the application's layout direction by this one text; the dialogs align their lines
// by that direction.
void TranslationsTest::writingDirection()
{
    QFETCH(QString, code);

    QTranslator translator;
    QVERIFY(translator.load(cataloguePath(code)));
    // Catalogues of left-to-right languages lack the entry, so translate returns an empty string
    // rather than "LTR".
    const QString direction = translator.translate(kDirectionContext, kDirectionSource, kDirectionComment);
    QCOMPARE(direction, kRightToLeftCodes.contains(code) ? QString("RTL") : QString());
}

// A main without a GUI: only QTranslator and QCoreApplication are used, so no display is needed.
QTEST_GUILESS_MAIN(TranslationsTest)

#include "tst_translations.moc"
