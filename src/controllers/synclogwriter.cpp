/*
 * Lays out synchronisation log lines at fixed widths and writes them to an optional ISyncLog. The
 * rewriting methods take the head of the last line, which is its text before the first colon, pad
 * it and append a status word. fail counts failures even without a log.
 */
#include "controllers/synclogwriter.h"

#include "controllers/synclog.h"

// leftJustified pads with blanks but never cuts longer text, so pad("ab", 4) gives "ab  ", while a
// 25-character name stays 25 characters wide.
QString SyncLogWriter::pad(const QString& s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '));
}

// A line without a colon is its own head.
QString SyncLogWriter::head(const QString& line)
{
    const int i = line.indexOf(QLatin1Char(':'));
    return i < 0 ? line : line.left(i);
}

void SyncLogWriter::add(const QString& line)
{
    if (m_log)
        m_log->addLine(line);
}

void SyncLogWriter::replaceLast(const QString& line)
{
    if (m_log)
        m_log->replaceLastLine(line);
}

void SyncLogWriter::working(const QString& what, const QString& name, bool spaced)
{
    add(pad(what, 10) + QLatin1Char(' ') + pad(name, 20) +
        (spaced ? QStringLiteral(" : Работаю...") : QStringLiteral(": Работаю...")));
}

void SyncLogWriter::starting(const QString& what, const QString& name)
{
    add(pad(what, 10) + QLatin1Char(' ') + pad(name, 20) + QLatin1Char(':'));
}

void SyncLogWriter::ok()
{
    // For short names, working writes a head of 31 characters (10 + 1 + 20) before ':', and 32 in
    // the spaced form before ' :'. Padding both to 32 lines up the status column.
    if (m_log)
        replaceLast(pad(head(m_log->lastLine()), 32) + QStringLiteral("  ОК"));
}

void SyncLogWriter::okAfterHead()
{
    if (m_log)
        replaceLast(head(m_log->lastLine()) + QStringLiteral("  OK"));
}

void SyncLogWriter::okLatin()
{
    if (m_log)
        replaceLast(pad(head(m_log->lastLine()), 32) + QStringLiteral("  OK"));
}

void SyncLogWriter::fail(const QString& message)
{
    ++m_failures;
    if (!m_log)
        return;
    // The head is padded to 33 here, one more than in the OK forms.
    replaceLast(pad(head(m_log->lastLine()), 33) + QStringLiteral("  Ошибка"));
    add(QStringLiteral("<<") + message + QStringLiteral(">>"));
    add(QString());
}

void SyncLogWriter::nameOut(const QVariant& nameOut)
{
    // Any value whose text is not "0", a null QVariant included, adds the note. "0" adds an empty
    // line.
    add(nameOut.toString() != QLatin1String("0")
            ? QStringLiteral("Графики доступа в у-ве изменились и не перезагружены ")
            : QString());
}

void SyncLogWriter::absent(const QString& name)
{
    add(pad(QStringLiteral("Устройство отсутствует"), 10) + QLatin1Char(' ') + pad(name, 20));
    add(QStringLiteral("-"));
}

void SyncLogWriter::notConnected(const QString& name)
{
    add(pad(name, 32) + QStringLiteral(" : Не подключено"));
}

void SyncLogWriter::passCheckStart()
{
    add(pad(QStringLiteral("Проверка пропусков"), 32) + QStringLiteral(" :  Работаю..."));
}

void SyncLogWriter::passCheckEnd()
{
    if (m_log)
        replaceLast(pad(head(m_log->lastLine()), 30) + QStringLiteral("  Проверены "));
}

void SyncLogWriter::journalRead(int count, bool ok)
{
    if (!m_log)
        return;
    // Cuts the "Работаю..." tail from the device's line and puts the count on a new line.
    replaceLast(head(m_log->lastLine()));
    add(ok ? QStringLiteral(" получено %1 событий   OK").arg(count)
           : QStringLiteral(" получено %1 событий  Ошибка").arg(count));
}

void SyncLogWriter::quoted(const QString& text)
{
    add(QStringLiteral("<<") + text + QStringLiteral(">>"));
}

bool SyncLogWriter::cancelRequested() const
{
    // Always false when no log is set.
    return m_log && m_log->cancelRequested();
}

QString SyncLogWriter::cancelledText()
{
    return QStringLiteral("Работа прервана оператором");
}

void SyncLogWriter::cancelled()
{
    add(cancelledText());
}
