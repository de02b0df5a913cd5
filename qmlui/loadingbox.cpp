/*
 * Only names its document; the base class builds and hosts it.
 */
#include "loadingbox.h"

LoadingBox::LoadingBox(QWidget* parent) : MessageTipBase(QStringLiteral("qrc:/qml/LoadingBox.qml"), parent) {}

LoadingBox::~LoadingBox() = default;
