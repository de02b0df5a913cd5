#pragma once

#include "messagetipbase.h"

#include <QVariantHash>

// The update information: version, release date and the scrolling release notes.
class UpdateInfoBox : public MessageTipBase
{
    Q_OBJECT

public:
    explicit UpdateInfoBox(QWidget* parent = nullptr);
    ~UpdateInfoBox() override;

    // Takes the update description; a missing version or date keeps the document's own.
    void setUpdateInfo(QVariantHash info);
};
