/*
 * Each call appends a Shown record and then answers from the matching queue: questions from
 * m_answers, text inputs from m_inputs, and all three choosers from the shared m_paths, so paths
 * are used in call order whichever chooser asks. Installation through Msg::install ties the
 * service to the object's lifetime.
 */
#include "support/scriptedmessageservice.h"

ScriptedMessageService::ScriptedMessageService()
{
    Msg::install(this);
}

ScriptedMessageService::~ScriptedMessageService()
{
    Msg::install(nullptr);
}

QStringList ScriptedMessageService::texts() const
{
    QStringList r;
    for (const Shown& s : m_shown)
        r << s.text;
    return r;
}

bool ScriptedMessageService::saw(const QString& fragment) const
{
    for (const Shown& s : m_shown)
        if (s.text.contains(fragment))
            return true;
    return false;
}

IMessageService::Answer ScriptedMessageService::show(Kind kind, const QString& text, bool withCancel)
{
    m_shown.append({kind, text});
    if (onShow)
        onShow(m_shown.last());
    // Boxes other than questions are always answered Ok and never use up a scripted answer.
    if (kind != Kind::Question)
        return Answer::Ok;
    // An unscripted question gets Cancel when the box offers it, No otherwise.
    if (m_answers.isEmpty())
        return withCancel ? Answer::Cancel : Answer::No;
    return m_answers.dequeue();
}

bool ScriptedMessageService::inputText(const QString& title, const QString& prompt, QString& value)
{
    m_shown.append({Kind::Question, title + QLatin1String(": ") + prompt});
    // An empty queue reports the input as refused and leaves value untouched.
    if (m_inputs.isEmpty())
        return false;
    value = m_inputs.dequeue();
    return true;
}

QString ScriptedMessageService::chooseOpenFile(const QString& title, const QString&, const QString&)
{
    m_shown.append({Kind::Question, title});
    return m_paths.isEmpty() ? QString() : m_paths.dequeue();
}

QString ScriptedMessageService::chooseSaveFile(const QString& title, const QString&, const QString&)
{
    m_shown.append({Kind::Question, title});
    return m_paths.isEmpty() ? QString() : m_paths.dequeue();
}

QString ScriptedMessageService::chooseDirectory(const QString& title, const QString&)
{
    m_shown.append({Kind::Question, title});
    return m_paths.isEmpty() ? QString() : m_paths.dequeue();
}
