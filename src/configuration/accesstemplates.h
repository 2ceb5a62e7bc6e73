#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// Access templates: named sets of rights (category and zone per controller) taken from one
// person's rights and applied to other people. A template is an item of the list
// RIGHT_SHABLON (LIST_EL + CHEM_EL) with its RSHABLON rows.
class AccessTemplates
{
public:
    struct Right
    {
        int device = 0;
        QString deviceName;
        int accs = 0;
        QString accsName;
        int zone = 0;
    };
    struct Template
    {
        int global = 0;
        QString name;
    };
    struct ContentRow
    {
        int device = 0;
        QString deviceName;
        QString zoneName;
        QString rights; // "Разрешен", "Запрещен", "Охрана" or empty
    };
    // A person as the staff grids show one.
    struct StaffRow
    {
        int id = 0;
        QString name, position, department, schedule;
    };
    enum class CreateResult { Created, Duplicate };
    struct ApplyFailure
    {
        int staffId = 0;
        QString name;
        QString message;
    };
    struct ApplyReport
    {
        int applied = 0;
        QList<ApplyFailure> failures;
        QString protocol() const;
    };

    explicit AccessTemplates(const QSqlDatabase& db) : m_db(db) {}

    // The RIGHT_SHABLON head and the RSHABLON table, made when missing (the table through the
    // engine's catalogue). Returns true.
    static bool EnsureAccessTemplateStore(const QSqlDatabase& db);

    QList<Right> rightsOf(int staffId) const;
    // Last, first and patronymic names joined by single blanks.
    QString fullName(int staffId) const;
    static QString defaultName(const QString& fullName);

    QList<Template> templates() const;
    std::optional<int> headGlobal() const;
    // Throws ConfigurationError for an empty name, a person without rights or a missing head;
    // a name already taken writes nothing.
    CreateResult create(const QString& name, int staffId, int* global = nullptr);
    void remove(int templateGlobal);
    QList<ContentRow> content(int templateGlobal) const;

    // People by id in the order given; every person in STAFF (by name) when ids is empty.
    QList<StaffRow> staff(const QList<int>& ids = {}) const;

    // Each person's rights become the template's: rights on the template's controllers take
    // its category and zone, missing ones are added (deleted controllers skipped), all others
    // are prohibited (ACCS 1). Set-based over groups of people, each group in one transaction;
    // a group that fails is rolled back and redone person by person, so every person's change
    // is all or nothing and exactly the people who fail are reported with their rights intact.
    ApplyReport apply(int templateGlobal, const QList<int>& staffIds);

    static QString accsText(const QVariant& accs);

private:
    QSqlDatabase m_db;
};
