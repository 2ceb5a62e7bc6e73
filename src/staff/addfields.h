#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The user-defined staff fields: their definitions and the ADDFIELDS memo, which holds one line
// per definition in ascending order of the definition's GLOBAL (not of the screen order).
class AddFields
{
public:
    struct Definition
    {
        int global = 0; // LIST_EL.GLOBAL of the caption
        int idx = 0;    // FLDS.IDX, the screen order
        QString caption;
    };

    // The definitions of the element PERSON of the list OBJECT, in screen order (IDX, then
    // GLOBAL). Throws StaffError "Не найден код OBJECT/PERSON" when the element is missing.
    static QList<Definition> load(const QSqlDatabase& db);

    explicit AddFields(QList<Definition> definitions);
    const QList<Definition>& definitions() const { return m_defs; }

    // The values of the edits in screen order from the memo; a missing line reads "<пусто>".
    // Screen positions come from the order of IDX, so a gap in IDX never points past the edits.
    QStringList values(const QString& memo) const;
    // The memo from the edits' values in screen order. A line break inside a value becomes a
    // blank, so it cannot shift the following values.
    QString memo(const QStringList& values) const;

private:
    QList<Definition> m_defs; // screen order
    QList<int> m_byGlobal;    // screen positions in GLOBAL order
};
