/*
 * Keeps a settings file in memory as sections, each a list of lines that are either key/value
 * pairs or raw text kept verbatim. reload parses the file into that list and the read methods
 * search it. Every write method edits the list and then calls changed(), which writes the whole
 * list back when auto-save is on. Section 0 is always the unnamed part before the first header;
 * name lookups start at 1, so it is never found by name.
 */
#include "common/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

IniFile::IniFile(const QString& path) : m_path(path)
{
    // A missing or unreadable file leaves only the empty unnamed section.
    reload();
}

bool IniFile::reload()
{
    m_sections.clear();
    // Section 0 is recreated on every reload, so lines before the first header always have a
    // place, even when the file cannot be opened.
    m_sections.append(Section{});
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    // A UTF-8 byte order mark is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    // Files written by older installations may be in the Cyrillic code page.
    if (text.contains(QChar::ReplacementCharacter)) {
        // Any replacement character means the UTF-8 decode failed somewhere; the whole byte array
        // is then decoded again as windows-1251, if that codec is available.
        QStringDecoder dec("windows-1251");
        if (dec.isValid())
            text = dec(bytes);
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString raw = lines[i];
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // A final newline leaves one empty piece after the split; skipping it keeps save() from
        // adding a blank line on every round trip.
        if (i == lines.size() - 1 && raw.isEmpty())
            break;
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            m_sections.append(Section{t.mid(1, t.size() - 2).trimmed(), {}});
            continue;
        }
        const int eq = raw.indexOf(QLatin1Char('='));
        // A line whose '=' is missing or comes first is kept as raw text with no key. Only the
        // first '=' splits, so "a=b=c" gives key a and value b=c.
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) || eq <= 0) {
            m_sections.last().lines.append(Line{{}, {}, raw});
            continue;
        }
        // Key lines keep raw as well, but save() writes them as key=value, so spacing around '='
        // is not preserved.
        m_sections.last().lines.append(Line{raw.left(eq).trimmed(), raw.mid(eq + 1).trimmed(), raw});
    }
    return true;
}

bool IniFile::save()
{
    QString out;
    for (int si = 0; si < m_sections.size(); ++si) {
        const Section& s = m_sections[si];
        if (si > 0)
            out += QLatin1Char('[') + s.name + QLatin1String("]\n");
        for (const Line& l : s.lines) {
            if (l.key.isEmpty())
                out += l.raw;
            else
                out += l.key + QLatin1Char('=') + l.value;
            out += QLatin1Char('\n');
        }
    }
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(out.toUtf8());
    return f.commit();
}

bool IniFile::changed()
{
    // With auto-save off, nothing is written and the write counts as successful.
    return m_autoSave ? save() : true;
}

int IniFile::findSection(const QString& name) const
{
    // Starting at 1 skips the unnamed section; with duplicate names, the first one wins.
    for (int i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::findKey(const Section& s, const QString& key) const
{
    for (int i = 0; i < s.lines.size(); ++i)
        if (!s.lines[i].key.isEmpty() && s.lines[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    const int si = findSection(section);
    return si >= 0 && findKey(m_sections[si], key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList r;
    for (int i = 1; i < m_sections.size(); ++i)
        r << m_sections[i].name;
    return r;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList r;
    const int si = findSection(section);
    if (si >= 0)
        for (const Line& l : m_sections[si].lines)
            if (!l.key.isEmpty())
                r << l.key;
    return r;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const int si = findSection(section);
    if (si < 0)
        return def;
    const int ki = findKey(m_sections[si], key);
    return ki < 0 ? def : m_sections[si].lines[ki].value;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const QString s = readString(section, key).trimmed();
    bool ok = false;
    // "0x1F" reads as 31; an empty or non-numeric value fails toInt and gives def.
    const int v = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16)
                                                                         : s.toInt(&ok);
    return ok ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    const QString s = readString(section, key).trimmed().toLower();
    if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("yes"))
        return true;
    if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("no"))
        return false;
    bool ok = false;
    const int v = s.toInt(&ok);
    // Any other integer counts by being non-zero, so "2" is true; text such as "on" gives def.
    return ok ? v != 0 : def;
}

QDate IniFile::readDate(const QString& section, const QString& key, const QDate& def) const
{
    const QString s = readString(section, key).trimmed();
    // The dd.MM.yyyy form that writeDate produces is tried first, then ISO.
    QDate d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        d = QDate::fromString(s, Qt::ISODate);
    return d.isValid() ? d : def;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    QString v = value;
    // Line breaks become spaces so a value can never split into extra lines on the next reload.
    v.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    int si = findSection(section);
    if (si < 0) {
        // An unknown section is appended at the end of the file.
        m_sections.append(Section{section, {}});
        si = m_sections.size() - 1;
    }
    Section& s = m_sections[si];
    const int ki = findKey(s, key);
    if (ki >= 0) {
        s.lines[ki].value = v;
    } else {
        // Keep trailing blank lines of the section after the new key.
        int at = s.lines.size();
        // Example: a section holding a=1, blank, blank gets the new key at index 1, before both
        // blank lines; a comment line stops the walk.
        while (at > 0 && s.lines[at - 1].key.isEmpty() && s.lines[at - 1].raw.trimmed().isEmpty())
            --at;
        s.lines.insert(at, Line{key, v, {}});
    }
    return changed();
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::writeDate(const QString& section, const QString& key, const QDate& value)
{
    return writeString(section, key, value.toString(QStringLiteral("dd.MM.yyyy")));
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    const int si = findSection(section);
    // Nothing to delete counts as success and writes nothing.
    if (si < 0)
        return true;
    const int ki = findKey(m_sections[si], key);
    if (ki < 0)
        return true;
    m_sections[si].lines.removeAt(ki);
    return changed();
}

bool IniFile::eraseSection(const QString& section)
{
    const int si = findSection(section);
    if (si < 0)
        return true;
    // The header goes with all its lines, comments included; only the first section of that name
    // is removed.
    m_sections.removeAt(si);
    return changed();
}
