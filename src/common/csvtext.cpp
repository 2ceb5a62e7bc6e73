/*
 * Reads and writes tables of delimited text. read() takes the whole device up to the byte limit,
 * decodes it as UTF-8 and picks the separator from the first line. It then walks the text one
 * character at a time with a small quote state machine, emitting rows that carry the line each one
 * starts on. Every cell read passes through unguard, which undoes encode's formula guard. write()
 * always uses ';' and CRLF, so its output reads back with the same separator.
 */
#include "common/csvtext.h"

#include <QStringDecoder>

namespace {

// Text that parses as a number, such as "-5" or "+1.5", is left alone, while "-A1" or "=1+1"
// counts as a formula.
bool startsFormula(const QString& c)
{
    if (c.isEmpty())
        return false;
    const QChar f = c.front();
    if (f != QLatin1Char('=') && f != QLatin1Char('+') && f != QLatin1Char('-') &&
        f != QLatin1Char('@') && f != QLatin1Char('\t') && f != QLatin1Char('\r'))
        return false;
    // A plain negative number is a value, not a formula.
    bool number = false;
    c.toDouble(&number);
    return !number;
}

QString decode(const QByteArray& bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder whole(QStringConverter::Utf8);
    QString text = whole.decode(data);
    if (!whole.hasError())
        return text;
    // Name the first line that is not UTF-8, so the operator can find it.
    int line = 1;
    qsizetype from = 0;
    while (from <= data.size()) {
        qsizetype end = data.indexOf('\n', from);
        if (end < 0)
            end = data.size();
        QStringDecoder one(QStringConverter::Utf8);
        const QString decoded = one.decode(QByteArrayView(data).sliced(from, end - from));
        if (one.hasError())
            break;
        ++line;
        from = end + 1;
    }
    throw CsvError(QStringLiteral("Файл не в кодировке UTF-8 (строка %1): сохраните его как "
                                  "\"CSV UTF-8\"")
                       .arg(line));
}

} // namespace

QList<CsvText::Row> CsvText::read(QIODevice& in, const Limits& limits)
{
    const QByteArray bytes = in.read(limits.bytes + 1);
    if (bytes.size() > limits.bytes || !in.atEnd())
        throw CsvError(
            QStringLiteral("Файл больше %1 МБ").arg(limits.bytes / (1024 * 1024)));
    const QString text = decode(bytes);
    const int firstEnd = int(text.indexOf(QLatin1Char('\n')));
    const QString first = text.left(firstEnd < 0 ? text.size() : firstEnd);
    // Only the first line decides: a ';' anywhere in it, even inside quotes, selects ';',
    // otherwise ',' is used.
    const QChar sep = first.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');

    QList<Row> rows;
    Row row;
    QString field;
    bool quoted = false;
    bool wasQuoted = false; // the field began with a quote
    bool any = false;
    int line = 1;
    int quoteLine = 0;
    row.line = 1;
    const auto endField = [&] {
        row.cells << unguard(field);
        field.clear();
        wasQuoted = false;
        if (row.cells.size() > limits.columns)
            throw CsvError(QStringLiteral("Строка %1: больше %2 столбцов")
                               .arg(row.line)
                               .arg(limits.columns));
    };
    const auto endRow = [&] {
        endField();
        rows << row;
        if (rows.size() > limits.rows)
            throw CsvError(QStringLiteral("В файле больше %1 строк").arg(limits.rows));
        row = Row();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Counted before the quote check, so newlines inside a quoted field still move the line
        // numbers of later rows.
        if (c == QLatin1Char('\n'))
            ++line;
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote is one literal quote; a single quote ends quoting
                // but not the field, so anything after it is appended.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (!any)
            row.line = line - (c == QLatin1Char('\n') ? 1 : 0);
        // Only a quote at the very start of a field opens quoting, and wasQuoted stops a later
        // quote from reopening it: "a"b reads as ab.
        if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            quoteLine = line;
            any = true;
        } else if (c == sep) {
            endField();
            any = true;
        } else if (c == QLatin1Char('\n')) {
            endRow();
        } else if (c != QLatin1Char('\r')) {
            field += c;
            any = true;
        }
    }
    if (quoted)
        throw CsvError(QStringLiteral("Строка %1: не закрыты кавычки").arg(quoteLine));
    if (any || !field.isEmpty())
        endRow();
    return rows;
}

QString CsvText::encode(const QString& cell)
{
    // The guard comes first, then the quoting. "=A1" becomes '=A1 and "-5" is unchanged. A cell
    // holding ';', ',', a quote or a line break is wrapped in quotes with its inner quotes
    // doubled: a;"b becomes "a;""b".
    QString c = startsFormula(cell) ? QLatin1Char('\'') + cell : cell;
    if (c.contains(QLatin1Char(';')) || c.contains(QLatin1Char(',')) ||
        c.contains(QLatin1Char('"')) || c.contains(QLatin1Char('\n')) ||
        c.contains(QLatin1Char('\r'))) {
        c.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        c = QLatin1Char('"') + c + QLatin1Char('"');
    }
    return c;
}

QString CsvText::unguard(const QString& cell)
{
    // The apostrophe is removed only when what follows would be guarded, so 'abc and '-5 keep it.
    return cell.startsWith(QLatin1Char('\'')) && startsFormula(cell.mid(1)) ? cell.mid(1) : cell;
}

void CsvText::write(QIODevice& out, const QList<QStringList>& rows)
{
    for (const QStringList& r : rows) {
        QStringList cells;
        cells.reserve(r.size());
        for (const QString& c : r)
            cells << encode(c);
        out.write((cells.join(QLatin1Char(';')) + QStringLiteral("\r\n")).toUtf8());
    }
}
