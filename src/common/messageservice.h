#pragma once

#include <QString>
#include <QStringList>

// Every message box, question, input box and file or folder chooser of the system goes through
// the one installed message service. The console installs the Qt one; tests install a scripted
// one that records every text and answers from a script; acsctl prints to the terminal.
class IMessageService
{
public:
    enum class Kind { Information, Warning, Error, Question };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~IMessageService() = default;

    // A box of the given kind; questions answer Yes or No (or Cancel when allowed).
    virtual Answer show(Kind kind, const QString& text, bool withCancel = false) = 0;
    // An input box; false when cancelled.
    virtual bool inputText(const QString& title, const QString& prompt, QString& value) = 0;
    // File and folder choosers; an empty result means cancelled.
    virtual QString chooseOpenFile(const QString& title, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString chooseSaveFile(const QString& title, const QString& dir,
                                   const QString& filter) = 0;
    virtual QString chooseDirectory(const QString& title, const QString& dir) = 0;
};

// The process-wide service and short forms of the usual boxes.
namespace Msg {
IMessageService& service();
// Installs a service (not owned); nullptr restores the default one, which prints to stderr
// and answers "No"/"Cancel" to every question.
void install(IMessageService* service);

void information(const QString& text);
void warning(const QString& text);
void error(const QString& text);
bool question(const QString& text); // Yes -> true
// The same for an irreversible action: the box offers "No" as its default answer.
bool questionDefaultNo(const QString& text);
// True while such a question is being shown (read by the service that shows it).
bool questionDefaultsToNo();
IMessageService::Answer questionWithCancel(const QString& text);
} // namespace Msg

// The console's terminal form: boxes go to stderr, questions are answered No.
class ConsoleMessageService : public IMessageService
{
public:
    Answer show(Kind kind, const QString& text, bool withCancel = false) override;
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    QString chooseOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseDirectory(const QString&, const QString&) override { return {}; }
};
