#pragma once

#include <QColor>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

// The process-wide style dictionary. The documents read every colour, radius, picture and
// switch through getVariant with a default of their own, so one set of documents takes
// whatever look the host sends. There is no change signal: a document reads each value once,
// while it is being created.
class GlobalStyle : public QObject
{
    Q_OBJECT

public:
    static GlobalStyle* instance();

    Q_INVOKABLE QColor getColor(QString name, QColor color);
    Q_INVOKABLE QColor getColor(QString name);
    Q_INVOKABLE void setColor(QString name, QColor color);
    Q_INVOKABLE int getFontSize(QString name, int val);
    Q_INVOKABLE int getFontSize(QString name);
    Q_INVOKABLE void setFontSize(QString name, int val);
    Q_INVOKABLE QString getImgPath(QString name, QString path);
    Q_INVOKABLE QString getImgPath(QString name);
    Q_INVOKABLE void setImgPath(QString name, QString path);
    Q_INVOKABLE QVariant getVariant(QString name, QVariant var);
    Q_INVOKABLE void setVariant(QString name, QVariant var);

    // Replaces the whole table, derived keys included.
    void setVariants(QVariantMap map);
    QVariantMap getVariants() const;
    // Adds "_gradientColor1", "_gradientColor2" and "_orientation" beside every colour key.
    void splitGradientColors();

private:
    GlobalStyle() = default;

    QHash<QString, QColor> colors;
    QHash<QString, int> fontSizes;
    QHash<QString, QString> imgPaths;
    QMap<QString, QVariant> variants;
};
