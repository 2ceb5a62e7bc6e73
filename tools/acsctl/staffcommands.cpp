/*
 * Implements the staff command. Import and export run inside withAliasDatabase after
 * StaffSchema::ensureIndexes, whose messages go to standard error. Import reads rows from an .xlsx
 * file through readWorkbook or from any other file through StaffExchange::readCsv. It then drops
 * an optional header and blank rows, and maps each refused row back to its line in the file.
 * Export writes the header and all rows through QSaveFile. delete resolves the person, then runs
 * inside runSyncJob, which is told the driver is needed only when the person has loaded passes.
 */
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "command.h"
#include "commandsupport.h"
#include "common/csvtext.h"
#include "common/xlsxreader.h"
#include "controllers/dmf.h"
#include "staff/audittrail.h"
#include "staff/rightsactor.h"
#include "staff/staffdeletion.h"
#include "staff/stafferror.h"
#include "staff/staffexchange.h"
#include "staff/staffschema.h"
#include "syncjob.h"

// staff import FILE / staff export FILE: the register to and from a table (CSV, or a workbook's
// first sheet on import). An import is one transaction; refused rows are printed with their
// reasons and make the exit code non-zero. staff delete: a person with his passes banned in the
// controllers first; exit 1 when a controller did not confirm.
namespace {

const QString Connection = QStringLiteral("acsctl-staff");
const QString Usage = QStringLiteral(
    "usage: acsctl staff import FILE | acsctl staff export FILE | acsctl staff delete "
    "TAB_NO|--id STAFF_ID [--computer HOST[:PORT]] [--port N]");

// The first sheet of a workbook as text rows; dates (serial numbers) as dd.MM.yyyy.
bool readWorkbook(const QString& path, QList<QStringList>& rows, QString& error)
{
    XlsxReader reader;
    // A failed read, or a book with no sheets, is reported with the reader's error, or with a
    // fixed text when that error is empty.
    if (!reader.read(path) || reader.sheets().isEmpty()) {
        error = reader.error().isEmpty() ? QStringLiteral("пустая книга") : reader.error();
        return false;
    }
    const CsvText::Limits limits;
    for (const XlsxReader::Cell& c : reader.sheets().first().cells) {
        // Rows and columns are counted from zero, so a cell at or beyond either limit rejects the
        // whole workbook.
        if (c.row >= limits.rows || c.column >= limits.columns) {
            error = QStringLiteral("на листе больше %1 строк или %2 столбцов")
                        .arg(limits.rows)
                        .arg(limits.columns);
            return false;
        }
        // Missing rows and cells are filled with empty strings so that each value keeps its column
        // position in a sparse sheet.
        while (rows.size() <= c.row)
            rows << QStringList();
        QStringList& r = rows[c.row];
        while (r.size() <= c.column)
            r << QString();
        QString text;
        // Numeric cells from column index 8 onward are read as day serials added to 1899-12-30.
        // Numbers in earlier columns become integers with any fraction dropped, so 12.7 becomes
        // "12".
        if (c.value.typeId() == QMetaType::Double) {
            const double v = c.value.toDouble();
            text =
                c.column >= 8
                    ? QDate(1899, 12, 30).addDays(qint64(v)).toString(QStringLiteral("dd.MM.yyyy"))
                    : QString::number(qint64(v));
        } else {
            text = c.value.toString();
        }
        r[c.column] = text;
    }
    return true;
}

int importFile(const QSqlDatabase& db, const QString& path)
{
    QList<QStringList> rows;
    QList<int> fileLines; // the file's line of each row (a quoted field may span lines)
    // The file format is chosen by extension alone, ignoring case, so "staff.XLSX" is read as a
    // workbook.
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0) {
        QString error;
        if (!readWorkbook(path, rows, error)) {
            err(QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ") + error);
            return 1;
        }
        // Each sheet row counts as one line of the file.
        for (int i = 0; i < rows.size(); ++i)
            fileLines << i + 1;
    } else {
        QFile f(path);
        if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
            err(QStringLiteral("Не удалось открыть файл ") + path);
            return 1;
        }
        try {
            rows = StaffExchange::readCsv(f, &fileLines);
        } catch (const StaffError& e) {
            err(QStringLiteral("Файл не принят: ") + e.text());
            return 1;
        }
    }
    int first = 0;
    // The first row is skipped as a header only when its first cell, trimmed, matches the first
    // header column, ignoring case.
    if (!rows.isEmpty() && !rows.first().isEmpty() &&
        rows.first().first().trimmed().compare(StaffExchange::header().first(),
                                               Qt::CaseInsensitive) == 0)
        first = 1;
    // Blank lines are not rows.
    QList<QStringList> data;
    QList<int> lines;
    for (int i = first; i < rows.size(); ++i) {
        // A row whose cells are all blank is skipped, and lines keeps the file line of each row
        // that remains.
        if (rows[i].join(QString()).trimmed().isEmpty())
            continue;
        data << rows[i];
        lines << fileLines.value(i);
    }
    StaffExchange::ImportResult result;
    result = StaffExchange(db).importRows(data, 1);
    for (const StaffExchange::Refusal& r : std::as_const(result.refused))
        err(QStringLiteral("Строка %1 не принята: %2").arg(lines.value(r.line - 1)).arg(r.reason));
    out(QStringLiteral("Принято сотрудников: %1, отклонено строк: %2")
            .arg(result.stored)
            .arg(result.refused.size()));
    return result.refused.isEmpty() ? 0 : 1;
}

int exportFile(const QSqlDatabase& db, const QString& path)
{
    // The header goes first, so the count printed below leaves it out.
    QList<QStringList> rows{StaffExchange::header()};
    rows << StaffExchange(db).exportRows();
    // The file is written beside the target and renamed over it: a device or a folder of that
    // name would be replaced by a plain file.
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) {
        err(QStringLiteral("Не удалось создать файл ") + path +
            QStringLiteral(": это не обычный файл"));
        return 1;
    }
    // Until commit succeeds, an existing file at the path is left untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        err(QStringLiteral("Не удалось создать файл ") + path);
        return 1;
    }
    StaffExchange::writeCsv(f, rows);
    if (!f.commit()) {
        err(QStringLiteral("Не удалось записать файл ") + path);
        return 1;
    }
    out(QStringLiteral("Выгружено строк: %1").arg(rows.size() - 1));
    return 0;
}

int deletePerson(QStringList args)
{
    QString tabNo;
    int staffId = 0;
    // The person is given either as "--id N" with N positive, or as a tab number that does not
    // start with "--". The remaining arguments are passed on to runSyncJob.
    if (!args.isEmpty() && args.first() == QLatin1String("--id")) {
        args.removeFirst();
        bool ok = false;
        staffId = args.isEmpty() ? 0 : args.takeFirst().toInt(&ok);
        if (!ok || staffId <= 0) {
            err(Usage);
            return 2;
        }
    } else if (!args.isEmpty() && !args.first().startsWith(QLatin1String("--"))) {
        tabNo = args.takeFirst();
    } else {
        err(Usage);
        return 2;
    }
    // The tool operator is set before any deletion runs.
    AuditTrail::setToolOperator(RightsActor::tool(QStringLiteral("acsctl")).name);
    // Found once the database is open; the driver is needed only for loaded passes.
    auto person = [&](const QSqlDatabase& db) {
        if (staffId != 0)
            return staffId;
        const QList<int> found = StaffDeletion(db).withTabNo(tabNo);
        // A tab number shared by several people throws a StaffError instead of picking one; a tab
        // number that matches nobody yields 0.
        if (found.size() > 1)
            throw StaffError(QStringLiteral("Табельный номер %1 у нескольких сотрудников: укажите "
                                            "--id")
                                 .arg(tabNo.trimmed()));
        return found.isEmpty() ? 0 : found.first();
    };
    return runSyncJob(
        args, Usage,
        [&](const QSqlDatabase& db) {
            // The person is resolved here, and the driver is requested only when that person
            // exists and has loaded passes.
            staffId = person(db);
            return staffId != 0 && StaffDeletion(db).loaded(staffId).any();
        },
        [&](TDMF& dmf, ISyncLog& log) {
            // The person's existence is checked again on the job's own database, and a person who
            // is missing is logged and reported as false.
            if (staffId == 0 || !StaffDeletion(dmf.database()).exists(staffId)) {
                log.addLine(QStringLiteral("Сотрудник не найден"));
                return false;
            }
            const StaffDeletion::Outcome o = StaffDeletion(dmf.database()).run(staffId, dmf, &log);
            // The record is written after run, even when some devices failed.
            recordCommand(dmf.database(), QStringLiteral("Удален сотрудник %1 (пропусков "
                                                         "освобождено: %2)")
                                              .arg(staffId)
                                              .arg(o.passes));
            log.addLine(QStringLiteral("Сотрудник %1 удален, пропусков освобождено: %2")
                            .arg(staffId)
                            .arg(o.passes));
            return o.failedDevices.isEmpty();
        });
}

int staff(const QStringList& args)
{
    // delete is checked first because it takes a different set of arguments.
    if (!args.isEmpty() && args.first() == QLatin1String("delete"))
        return deletePerson(args.mid(1));
    // import and export each need exactly one file argument.
    if (args.size() != 2 ||
        (args[0] != QLatin1String("import") && args[0] != QLatin1String("export"))) {
        err(Usage);
        return 2;
    }
    return withAliasDatabase(Connection, [&](const QSqlDatabase& db) {
        for (const QString& line : StaffSchema::ensureIndexes(db))
            err(line);
        return args[0] == QLatin1String("import") ? importFile(db, args[1])
                                                  : exportFile(db, args[1]);
    });
}

const CommandRegistration registration(
    {QStringLiteral("staff"),
     QStringLiteral("staff import FILE | staff export FILE | staff delete TAB_NO|--id ID   the "
                    "staff register from or to a table (CSV; a workbook on import); a person "
                    "deleted, his passes banned in the controllers"),
     staff});

} // namespace
