#pragma once

#include "messagetipbase.h"

// Download progress: the percentage, the bar and the remaining time.
class ProgressBox : public MessageTipBase
{
    Q_OBJECT

public:
    explicit ProgressBox(QWidget* parent = nullptr);
    ~ProgressBox() override;

    // The fraction done, 0.0 to 1.0.
    void setProgressValue(double value);
    void setTimeRemaining(QString text);
};
