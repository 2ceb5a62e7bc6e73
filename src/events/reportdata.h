#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include "events/filterexpr.h"

// The rows the printed reports show. Each query is driven by the table the report is about, so a
// report never lists rows that only a missing partner would add (persons without rights, persons
// without a loaded pass, passes without an owner); every value is bound.
class ReportData
{
public:
    explicit ReportData(const QSqlDatabase& db) : m_db(db) {}

    // The staff list: number (trimmed), name, department, position, scheme.
    enum StaffColumn { SlTabNo, SlName, SlDepart, SlOcupate, SlChem };
    // The persons given, in that order; everyone by personnel number when none is given.
    QList<QVariantList> staffList(const QList<int>& staffIds = {}) const;

    // The rights: department, person, number, name, position, controller, access.
    enum RightsColumn { RtDepart, RtStaff, RtTabNo, RtName, RtOcupate, RtDevice, RtAccess };
    // Only persons with rights, by department, number and controller.
    QList<QVariantList> staffRights(const QList<int>& staffIds = {}) const;

    // The staff by departments: department, number, name, position, pass ("нет" without one).
    enum DepartColumn { DpDepart, DpTabNo, DpName, DpOcupate, DpCard };
    QList<QVariantList> staffByDepartment(const QList<int>& staffIds = {}) const;

    // The loaded passes: controller, department, pass, valid from, valid to, owner, position,
    // number, access. One controller, or every one for 0.
    enum AccessColumn {
        AcDevice,
        AcDepart,
        AcCard,
        AcDate0,
        AcDate1,
        AcName,
        AcOcupate,
        AcTabNo,
        AcAccess
    };
    QList<QVariantList> access(int deviceId = 0) const;

    // A person's record card.
    struct Card
    {
        int staffId = 0;
        QString tabNo, lastName, firstName, patronymic, depart, ocupate, chem;
        QByteArray photo;
        QList<QVariantList> fields; // caption, value
        QList<QVariantList> passes; // number, state, valid "dd.mm.yyyy - dd.mm.yyyy"
    };
    QList<Card> cards(const QList<int>& staffIds) const;

    // Event rows: date, time, controller, event, person, department, pass text, person id,
    // controller id.
    enum EventColumn {
        EvDate,
        EvTime,
        EvDevice,
        EvName,
        EvStaff,
        EvDepart,
        EvCard,
        EvStaffId,
        EvDeviceId
    };
    // The journal's rows of the period narrowed by its filter.
    QList<QVariantList> journal(const QDate& from, const QDate& to, const FilterExpr& filter) const;
    QList<QVariantList> personEvents(int staffId, const QDate& from, const QDate& to) const;
    QList<QVariantList> deviceEvents(int deviceId, const QDate& from, const QDate& to) const;

    // "name (department)" of a person; the name of a controller.
    QString staffCaption(int staffId) const;
    QString deviceName(int deviceId) const;

    // A pass in the staff reports: series "-" number.
    static QString passText(const QVariant& series, const QVariant& number);
    // A pass in the event reports: "-" for series 0 and number 0, else series " - " number.
    static QString eventPassText(const QVariant& series, const QVariant& number);
    // The user-defined fields of a person as the card prints them: caption and value in screen
    // order; nothing filled in for an empty memo, "<нет записи>" for a field the memo lacks.
    static QList<QVariantList> fieldsOf(const QList<QPair<int, QString>>& definitions,
                                        const QString& memo);

private:
    QHash<int, QString> accessNames() const;
    QSqlDatabase m_db;
};
