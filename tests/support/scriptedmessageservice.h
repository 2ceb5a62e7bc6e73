#pragma once

#include <QQueue>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/messageservice.h"

// Records every box the system shows and answers questions, inputs and choosers from a script.
// Installed on construction, removed on destruction.
class ScriptedMessageService : public IMessageService
{
public:
    struct Shown
    {
        Kind kind;
        QString text;
    };

    ScriptedMessageService();
    ~ScriptedMessageService() override;

    // Answers for the next questions, in order; without a scripted answer a question gets No.
    void answer(Answer a) { m_answers.enqueue(a); }
    void answerInput(const QString& text) { m_inputs.enqueue(text); }
    void answerPath(const QString& path) { m_paths.enqueue(path); }
    // Called whenever a box is shown (for example to react while a modal loop runs).
    std::function<void(const Shown&)> onShow;

    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    bool saw(const QString& fragment) const; // some text contains the fragment
    void clear() { m_shown.clear(); }

    Answer show(Kind kind, const QString& text, bool withCancel = false) override;
    bool inputText(const QString& title, const QString& prompt, QString& value) override;
    QString chooseOpenFile(const QString& title, const QString& dir, const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& dir, const QString& filter) override;
    QString chooseDirectory(const QString& title, const QString& dir) override;

private:
    QList<Shown> m_shown;
    QQueue<Answer> m_answers;
    QQueue<QString> m_inputs;
    QQueue<QString> m_paths;
};
