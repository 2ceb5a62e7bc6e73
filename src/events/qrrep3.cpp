/*
 * Prints one page per staff record card. It loads the cards of request.staffIds, flattens each
 * into a row for the form-style detail, and gives the engine callbacks that read the photo, the
 * extra fields and the passes by row index from the same shared card list. Rows are built in card
 * order, so the engine's row i always maps to cards[i].
 */
#include "events/qrrep3.h"

#include <memory>

#include "common/reportengine.h"
#include "events/reportdata.h"
#include "events/reportlayout.h"

QString TqrRep3::fill(ReportEngine& report, const ReportData& data, const ReportRequest& request)
{
    // Shared ownership keeps the list alive for the lambdas stored in report after fill() returns.
    auto cards = std::make_shared<QList<ReportData::Card>>(data.cards(request.staffIds));
    if (cards->isEmpty())
        return QStringLiteral("Нет данных для отчета");
    ReportLayout::begin(report, QString(), request);
    report.summary = nullptr; // a card is a page of its own
    report.titleLines.clear();
    report.detailAsForm = true;
    QList<QVariantList> rows;
    // Row layout: 0 is the card title, 1 to 7 are the printed columns, and 8 is the staff id; the
    // groups below key on 8 and 0.
    for (const ReportData::Card& c : *cards)
        rows.append({QString(QStringLiteral("Учетная карточка сотрудника ") + c.lastName +
                             QLatin1Char(' ') + c.firstName + QLatin1Char(' ') + c.patronymic),
                     c.tabNo, c.lastName, c.firstName, c.patronymic, c.depart, c.ocupate, c.chem,
                     c.staffId});
    report.columns = {{QStringLiteral("Таб №"), 1},         {QStringLiteral("ФАМИЛИЯ"), 2},
                      {QStringLiteral("ИМЯ"), 3},           {QStringLiteral("ОТЧЕСТВО"), 4},
                      {QStringLiteral("ПОДРАЗДЕЛЕНИЕ"), 5}, {QStringLiteral("ДОЛЖНОСТЬ"), 6},
                      {QStringLiteral("СХЕМА УЧЕТА"), 7}};
    // The card's title heads its page; a person per page.
    report.groups = {{8, QString(), true, false, false}, {0, QString(), false, false, true}};
    // QList::value returns a default Card for a row outside the list, giving an empty photo,
    // fields and passes instead of failing.
    report.image = [cards](int row) { return cards->value(row).photo; };
    report.subDetails = {{{{QStringLiteral("Поле"), 0, 60}, {QStringLiteral("Значение"), 1, 0}},
                          [cards](int row) { return cards->value(row).fields; },
                          QStringLiteral("Дополнительные сведения")},
                         {{{QStringLiteral("№ пропуска"), 0, 40},
                           {QStringLiteral("Пропуск"), 1, 40},
                           {QStringLiteral("Срок действия"), 2, 0}},
                          [cards](int row) { return cards->value(row).passes; },
                          QStringLiteral("Пропуска")}};
    report.setRows(std::move(rows));
    return QString();
}
