/*
 * A modal question with two radio choices, add or replace, and four buttons: ОК, Пропустить, Для
 * всех and Отмена. build lays it out once from a Texts record, so a subclass changes only the
 * wording, the hints and the order of the choices. ask resets the choice and the answer, runs the
 * dialog and returns what finish recorded. plan walks the targets and calls ask only for those
 * with rights, until one answer is given for all. m_answer and m_all are how the button slots pass
 * the result back to ask.
 */
#include "access/ui/frmcopyaccess1.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/dialogbuttons.h"

// The person wording is passed to the protected constructor, so the device question shares the
// same layout and button code.
TfrmCopyAccess1::TfrmCopyAccess1(QWidget* parent)
    : TfrmCopyAccess1(Texts{QStringLiteral("Копирование прав сотрудника"),
                            QStringLiteral("Сотрудник "),
                            QStringLiteral("уже имеет права доступа."),
                            QStringLiteral("Дополнить права сотрудника"),
                            QStringLiteral("будут добавлены права, которых у него не было"),
                            QStringLiteral("Заменить права сотрудника"),
                            QStringLiteral("будут удалены текущие права сотрудника и присвоены "
                                           "копируемые"),
                            false},
                      parent)
{
    setObjectName(QStringLiteral("frmCopyAccess1"));
}

TfrmCopyAccess1::TfrmCopyAccess1(const Texts& texts, QWidget* parent)
    : QDialog(parent), m_texts(texts)
{
    build();
}

void TfrmCopyAccess1::build()
{
    setWindowTitle(m_texts.title);
    setModal(true);
    m_lbText = new QLabel(this);
    m_lbText->setObjectName(QStringLiteral("lbText"));
    m_lbText->setWordWrap(true);
    auto* box = new QGroupBox(QStringLiteral("Ваши действия"), this);
    m_rbAdd = new QRadioButton(m_texts.add, box);
    m_rbAdd->setObjectName(QStringLiteral("rbAdd"));
    m_rbReplace = new QRadioButton(m_texts.replace, box);
    m_rbReplace->setObjectName(QStringLiteral("rbReplace"));
    m_group = new QButtonGroup(this);
    m_group->addButton(m_rbAdd);
    m_group->addButton(m_rbReplace);
    auto* boxLayout = new QVBoxLayout(box);
    // A hint, when given, goes in brackets under its choice and is indented; an empty hint adds no
    // label, which is what the device question uses.
    auto addChoice = [&](QRadioButton* rb, const QString& hint) {
        boxLayout->addWidget(rb);
        if (!hint.isEmpty()) {
            auto* l = new QLabel(QStringLiteral("(") + hint + QStringLiteral(")"), box);
            l->setIndent(20);
            boxLayout->addWidget(l);
        }
    };
    // replaceFirst only changes the visual order; the button group and the answers stay the same.
    if (m_texts.replaceFirst) {
        addChoice(m_rbReplace, m_texts.replaceHint);
        addChoice(m_rbAdd, m_texts.addHint);
    } else {
        addChoice(m_rbAdd, m_texts.addHint);
        addChoice(m_rbReplace, m_texts.replaceHint);
    }
    // Each button answers for itself (Esc cancels as "Отмена" does).
    DialogButtons buttons =
        DialogButtons::make(this, QStringLiteral("ОК"), QStringLiteral("Отмена"), false);
    m_btOK = buttons.ok;
    QPushButton* skip = buttons.add(QStringLiteral("Пропустить"), "btSkip");
    m_btAll = buttons.add(QStringLiteral("Для всех"), "btAll");
    QPushButton* cancel = buttons.cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lbText);
    layout->addWidget(box);
    layout->addWidget(buttons.box);
    // Any choice enables the two buttons that need one; ask disables them again for each target.
    connect(m_group, &QButtonGroup::buttonClicked, this, [this] {
        m_btOK->setEnabled(true);
        m_btAll->setEnabled(true);
    });
    // Read at click time, not at connect time; with neither choice checked it would yield Replace,
    // but finish refuses that case first.
    auto chosen = [this] { return m_rbAdd->isChecked() ? Answer::Add : Answer::Replace; };
    connect(m_btOK, &QPushButton::clicked, this, [this, chosen] { finish(chosen(), false); });
    connect(m_btAll, &QPushButton::clicked, this, [this, chosen] { finish(chosen(), true); });
    connect(skip, &QPushButton::clicked, this, [this] { finish(Answer::Skip, false); });
    connect(cancel, &QPushButton::clicked, this, [this] { finish(Answer::Cancel, false); });
}

void TfrmCopyAccess1::finish(Answer answer, bool all)
{
    // ОК or Для всех with no choice made returns here and the dialog stays open.
    if ((answer == Answer::Add || answer == Answer::Replace) && !m_rbAdd->isChecked() &&
        !m_rbReplace->isChecked())
        return;
    m_answer = answer;
    m_all = all;
    // Cancel rejects and every other answer accepts; ask does not look at which one, only at
    // m_answer.
    answer == Answer::Cancel ? reject() : accept();
}

TfrmCopyAccess1::Answer TfrmCopyAccess1::ask(const QString& targetName, bool* forAll)
{
    m_lbText->setText(m_texts.before + targetName + QLatin1Char(' ') + m_texts.after);
    // Each time no choice is selected.
    m_group->setExclusive(false);
    m_rbAdd->setChecked(false);
    m_rbReplace->setChecked(false);
    m_group->setExclusive(true);
    m_btOK->setEnabled(false);
    m_btAll->setEnabled(false);
    // Cancel is the default, so Esc or closing the window, which never reach finish, count as
    // cancelling the whole copy.
    m_answer = Answer::Cancel;
    m_all = false;
    exec();
    if (forAll)
        *forAll = m_all;
    return m_answer;
}

std::optional<QList<CopyTarget>> TfrmCopyAccess1::plan(const QList<int>& targets,
                                                       const std::function<bool(int)>& hasRights,
                                                       const std::function<QString(int)>& nameOf)
{
    QList<CopyTarget> out;
    std::optional<CopyMode> forAll;
    for (int id : targets) {
        // A target without rights needs no question and is always added to.
        if (!hasRights(id)) {
            out << CopyTarget{id, CopyMode::Add};
            continue;
        }
        // Once a choice was given with Для всех, every later target that has rights gets the same
        // mode without a question.
        if (forAll) {
            out << CopyTarget{id, *forAll};
            continue;
        }
        bool all = false;
        const Answer a = ask(nameOf(id), &all);
        // Cancel drops the whole plan, including the targets already decided.
        if (a == Answer::Cancel)
            return std::nullopt;
        // Пропустить never sets a mode for all, so the next target with rights is asked again.
        if (a == Answer::Skip)
            continue;
        const CopyMode mode = a == Answer::Replace ? CopyMode::Replace : CopyMode::Add;
        out << CopyTarget{id, mode};
        // For example, targets A without rights, then B and C with rights, and Заменить with Для
        // всех on B: the plan is A Add, B Replace, C Replace, with one question.
        if (all)
            forAll = mode;
    }
    return out;
}
