#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

// A Windows-style settings file of our own: [sections] and key=value lines, section and key names
// matched without regard to letter case, UTF-8, comments, unknown sections and keys and their
// order kept as they are. Every write is saved at once and atomically (a crash leaves either the
// old or the new file, never half of one). QSettings is not used: it is case-sensitive on Linux
// and rewrites the whole file in its own order.
class IniFile
{
public:
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    bool reload();
    bool save();
    // When false, writes only change memory until save() is called.
    void setAutoSave(bool on) { m_autoSave = on; }

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // A missing key gives the default; a present key gives its text, even when empty.
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // A missing, empty or malformed value gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    QDate readDate(const QString& section, const QString& key, const QDate& def) const;

    // false when the file could not be written (the value stays in memory).
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool writeDate(const QString& section, const QString& key, const QDate& value);
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

private:
    struct Line
    {
        QString key;  // empty for comments and blank lines
        QString value;
        QString raw;  // the line as read, for comments and blank lines
    };
    struct Section
    {
        QString name; // empty for lines before the first section
        QVector<Line> lines;
    };

    int findSection(const QString& name) const;
    int findKey(const Section& s, const QString& key) const;
    bool changed();

    QString m_path;
    QVector<Section> m_sections;
    bool m_autoSave = true;
};
