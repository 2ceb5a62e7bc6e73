#pragma once

#include <QString>

#include "common/messageservice.h"

// Real message boxes, titled with the application title, parented to the active window.
class QtMessageService : public IMessageService
{
public:
    // The title of every box; the application's name when empty.
    explicit QtMessageService(QString title = {}) : m_title(std::move(title)) {}

    Answer show(Kind kind, const QString& text, bool withCancel = false) override;
    bool inputText(const QString& title, const QString& prompt, QString& value) override;
    QString chooseOpenFile(const QString& title, const QString& dir,
                           const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& dir,
                           const QString& filter) override;
    QString chooseDirectory(const QString& title, const QString& dir) override;
    // A save chooser that asks nothing about an existing file: the caller asks its own
    // question.
    QString chooseSaveFileNoReplaceQuestion(const QString& title, const QString& dir,
                                            const QString& filter);

private:
    QString title() const;

    QString m_title;
};
