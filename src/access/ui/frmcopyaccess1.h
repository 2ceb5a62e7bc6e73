#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

#include "staff/rightscopy.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

// "Копирование прав сотрудника": asked for each copy target that already has rights. No
// choice is selected when it opens; "ОК" and "Для всех" wait for one; "Пропустить" leaves this
// target alone; "Отмена" ends the whole copy.
class TfrmCopyAccess1 : public QDialog
{
    Q_OBJECT
public:
    enum class Answer { Add, Replace, Skip, Cancel };

    explicit TfrmCopyAccess1(QWidget* parent = nullptr);

    // forAll is set when the choice was given with "Для всех".
    Answer ask(const QString& targetName, bool* forAll = nullptr);
    // The copy's plan for the targets in marking order: a target without rights is added to, one
    // with rights is asked about (until a choice "Для всех"); skipped ones are left out.
    // nullopt when the operator cancelled the copy.
    std::optional<QList<CopyTarget>> plan(const QList<int>& targets,
                                          const std::function<bool(int)>& hasRights,
                                          const std::function<QString(int)>& nameOf);

protected:
    struct Texts
    {
        QString title, before, after, add, addHint, replace, replaceHint;
        bool replaceFirst = false;
    };
    TfrmCopyAccess1(const Texts& texts, QWidget* parent);

private:
    void build();
    void finish(Answer answer, bool all);

    Texts m_texts;
    Answer m_answer = Answer::Cancel;
    bool m_all = false;
    QButtonGroup* m_group = nullptr;
    QLabel* m_lbText = nullptr;
    QRadioButton* m_rbAdd = nullptr;
    QRadioButton* m_rbReplace = nullptr;
    QPushButton* m_btOK = nullptr;
    QPushButton* m_btAll = nullptr;
};
