#pragma once

#include "messagetipbase.h"

// The busy box shown while the update check runs; the document's own text and spinning icon
// do all the work.
class LoadingBox : public MessageTipBase
{
    Q_OBJECT

public:
    explicit LoadingBox(QWidget* parent = nullptr);
    ~LoadingBox() override;
};
