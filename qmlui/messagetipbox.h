#pragma once

#include "messagetipbase.h"

// A message with a main line, a smaller second line and captioned buttons; a button shows
// only while its caption is not empty.
class MessageTipBox : public MessageTipBase
{
    Q_OBJECT

public:
    explicit MessageTipBox(QWidget* parent = nullptr);
    ~MessageTipBox() override;

    void setContextText(QString text);
    void setContext2Text(QString text);
    void setButtonRightText(QString text);
    void setButtonLeftText(QString text);
};
