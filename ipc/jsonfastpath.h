#pragma once

#include <QString>
#include <QVariantMap>

// Every message in both directions is written and read as JSON text. Going through
// QJsonDocument costs more than the socket itself on a round trip, so the plain messages we
// exchange take a direct path here, and anything out of the ordinary is left to QJsonDocument:
// each function either gives exactly QJsonDocument's result or says it did not.

// Writes the map as exactly the text QJsonDocument::toJson() gives for it (indented, keys in map
// order, the same escapes and number forms). Returns false, with `text` unspecified, for a value
// it does not write itself: a type other than null, bool, whole numbers up to 2^53, finite
// doubles, strings, maps and lists; strings or keys with surrogates; a key held twice.
bool writeIndentedJson(const QVariantMap& map, QString* text);

// Reads a JSON object into exactly the map QJsonDocument::fromJson(text.toUtf8()).toVariant()
// gives. Returns false, with `map` unspecified, for text it leaves to QJsonDocument: anything that
// is not an object, any syntax error, backslash-u escapes, surrogates, control characters, exponents,
// whole numbers of more than 15 digits, a key held twice, nesting deeper than 64.
bool readJsonObject(const QString& text, QVariantMap* map);
