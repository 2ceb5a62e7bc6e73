#pragma once

#include "common/messageservice.h"

// Real message boxes, titled with the application title, parented to the active window.
class QtMessageService : public IMessageService
{
public:
    Answer show(Kind kind, const QString& text, bool withCancel = false) override;
    bool inputText(const QString& title, const QString& prompt, QString& value) override;
    QString chooseOpenFile(const QString& title, const QString& dir, const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& dir, const QString& filter) override;
    QString chooseDirectory(const QString& title, const QString& dir) override;
};
