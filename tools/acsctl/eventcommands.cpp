/*
 * Parses the export-events arguments and parses the selection text with FilterExpr against the
 * journal's fields. With the alias database open, it then ensures the event indexes, reads the
 * journal rows of the period and writes them as CSV or XLSX, chosen by the file suffix. Both
 * writers take their columns and captions from EventJournal::shownColumns, so the file follows the
 * journal's shown layout. Exit code 2 means bad arguments or a bad filter, and 1 a failed write.
 */
#include <QFileInfo>
#include <QSaveFile>

#include "command.h"
#include "commandsupport.h"
#include "common/xlsxexport.h"
#include "events/eventjournal.h"
#include "events/eventschema.h"
#include "events/filtererror.h"
#include "events/filterexpr.h"
#include "staff/staffexchange.h"

// export-events --from D --to D [--filter TEXT] FILE.xlsx|FILE.csv: the journal rows of a
// period, narrowed by a selection text, as the journal shows them, for scheduled exports.
namespace {

const QString Connection = QStringLiteral("acsctl-events");
const QString Usage = QStringLiteral(
    "usage: acsctl export-events --from D --to D [--filter TEXT] FILE.xlsx|FILE.csv");

// Every line is built as text before the file is touched, and each value goes through
// XlsxExport::cellValue as it does in the sheet. QSaveFile writes to a temporary file and replaces
// the target only on commit, so a failed write leaves any older file in place.
bool writeCsv(const QString& path, const QList<QVariantList>& rows)
{
    QList<QStringList> text;
    QStringList header;
    for (const EventJournal::Shown& s : EventJournal::shownColumns())
        header << s.caption;
    text << header;
    for (const QVariantList& r : rows) {
        QStringList line;
        for (const QVariant& v : EventJournal::shownValues(r))
            line << XlsxExport::cellValue(v).toString();
        text << line;
    }
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile())
        return false; // never replace a device or a folder with a plain file
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    StaffExchange::writeCsv(f, text);
    return f.commit();
}

bool writeSheet(const QString& path, const QList<QVariantList>& rows, QString& error)
{
    XlsxExport x;
    x.sheetName = QStringLiteral("Статистика");
    for (const EventJournal::Shown& s : EventJournal::shownColumns()) {
        x.headers << s.caption;
        x.widths << s.width;
    }
    // Dates and times as date cells, so that the sheet sorts and counts by them.
    for (const QVariantList& r : rows) {
        QVariantList cells;
        for (const EventJournal::Shown& s : EventJournal::shownColumns()) {
            // For a column past the end of the row, value() returns a null QVariant, which is kept
            // as an empty cell.
            const QVariant v = r.value(s.column);
            if (v.isNull())
                cells << v;
            else if (s.column == EventJournal::EvDate)
                cells << QVariant(v.toDate());
            else if (s.column == EventJournal::EvTime)
                cells << QVariant(v.toTime());
            else
                cells << v;
        }
        x.rows << cells;
    }
    const bool ok = x.write(path);
    error = x.error();
    return ok;
}

int exportEvents(const QStringList& args)
{
    QString from, to, filter, file;
    bool hasFilter = false;
    // --from, --to and --filter each need a following value, and the first bare word is the file.
    // A second bare word, an unknown option or a value option at the very end is a usage error.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--from") || a == QLatin1String("--to") ||
             a == QLatin1String("--filter")) &&
            i + 1 < args.size()) {
            const QString v = args[++i];
            if (a == QLatin1String("--from"))
                from = v;
            else if (a == QLatin1String("--to"))
                to = v;
            else {
                filter = v;
                hasFilter = true;
            }
        } else if (!a.startsWith(QLatin1String("--")) && file.isEmpty()) {
            file = a;
        } else {
            err(Usage);
            return 2;
        }
    }
    // The suffix is compared in lower case, so FILE.CSV and FILE.Xlsx are both accepted.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (from.isEmpty() || to.isEmpty() || file.isEmpty() ||
        (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))) {
        err(Usage);
        return 2;
    }
    QDate dFrom, dTo;
    // A false result ends the command with 2, and no usage line is printed here.
    if (!periodArguments(from, to, dFrom, dTo))
        return 2;
    FilterExpr expr;
    try {
        // An absent filter is parsed as empty text. A parse error exits with 2 and prints the
        // FilterError detail.
        expr = FilterExpr::parse(hasFilter ? filter : QString(), EventJournal::fields());
    } catch (const FilterError& e) {
        err(QStringLiteral("Не удалось применить фильтр: ") + e.detail());
        return 2;
    }
    return withAliasDatabase(Connection, [&](const QSqlDatabase& db) {
        // Any lines ensureIndexes returns go to standard error, but they do not stop the export.
        for (const QString& line : EventSchema::ensureIndexes(db))
            err(line);
        const QList<QVariantList> rows = EventJournal(db).rows(dFrom, dTo, expr);
        QString error;
        const bool ok =
            suffix == QLatin1String("csv") ? writeCsv(file, rows) : writeSheet(file, rows, error);
        if (!ok) {
            err(QStringLiteral("Не удалось записать файл ") + file +
                (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
            return 1;
        }
        out(QStringLiteral("Выгружено событий: %1").arg(rows.size()));
        return 0;
    });
}

const CommandRegistration registration(
    {QStringLiteral("export-events"),
     QStringLiteral("export-events --from D --to D [--filter TEXT] FILE.xlsx|FILE.csv   the "
                    "journal of a period as a sheet or a table"),
     exportEvents});

} // namespace
