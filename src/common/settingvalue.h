#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

#include "common/settingsfile.h"

// How a value of type T is written as text in a settings file; decode gives nullopt for a text
// that is no value of T (the key's default is used then).
template <typename T> struct SettingCodec;

template <> struct SettingCodec<QString>
{
    static std::optional<QString> decode(const QString& text) { return text; }
    static QString encode(const QString& v) { return v; }
};

template <> struct SettingCodec<int>
{
    static std::optional<int> decode(const QString& text)
    {
        const QString s = text.trimmed();
        bool ok = false;
        const int v = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                          ? s.mid(2).toInt(&ok, 16)
                          : s.toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    }
    static QString encode(const int& v) { return QString::number(v); }
};

template <> struct SettingCodec<bool>
{
    static std::optional<bool> decode(const QString& text)
    {
        const QString s = text.trimmed().toLower();
        if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("yes"))
            return true;
        if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("no"))
            return false;
        const std::optional<int> v = SettingCodec<int>::decode(s);
        return v ? std::optional<bool>(*v != 0) : std::nullopt;
    }
    static QString encode(const bool& v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
};

template <> struct SettingCodec<QDate>
{
    static std::optional<QDate> decode(const QString& text)
    {
        const QString s = text.trimmed();
        QDate d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid())
            d = QDate::fromString(s, Qt::ISODate);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    static QString encode(const QDate& v) { return v.toString(QStringLiteral("dd.MM.yyyy")); }
};

// One key of a settings file with its one default: where it lives, how its text reads, and what
// a missing or malformed value gives. get() and set() without a file use ACSMAIN.INI of the
// program home (SettingsFile::main()).
template <typename T> class SettingValue
{
public:
    using Decode = std::optional<T> (*)(const QString&);
    using Encode = QString (*)(const T&);
    using DefaultOf = T (*)();

    SettingValue(const char* section, const char* key, T def,
                 Decode decode = &SettingCodec<T>::decode, Encode encode = &SettingCodec<T>::encode)
        : m_section(QString::fromLatin1(section)), m_key(QString::fromLatin1(key)),
          m_default(std::move(def)), m_decode(decode), m_encode(encode)
    {
    }
    // A default that depends on the moment it is read (today's date).
    SettingValue(const char* section, const char* key, DefaultOf def,
                 Decode decode = &SettingCodec<T>::decode, Encode encode = &SettingCodec<T>::encode)
        : m_section(QString::fromLatin1(section)), m_key(QString::fromLatin1(key)),
          m_defaultOf(def), m_decode(decode), m_encode(encode)
    {
    }
    SettingValue(QString section, QString key, T def)
        : m_section(std::move(section)), m_key(std::move(key)), m_default(std::move(def)),
          m_decode(&SettingCodec<T>::decode), m_encode(&SettingCodec<T>::encode)
    {
    }

    const QString& section() const { return m_section; }
    const QString& key() const { return m_key; }
    T defaultValue() const { return m_defaultOf ? m_defaultOf() : m_default; }

    T get(const SettingsFile& file) const
    {
        const std::optional<QString> text = file.value(m_section, m_key);
        if (!text)
            return defaultValue();
        const std::optional<T> v = m_decode(*text);
        return v ? *v : defaultValue();
    }
    T get() const { return get(*SettingsFile::main()); }

    // True when the file holds a readable value (not the default standing in).
    bool isSet(const SettingsFile& file) const
    {
        const std::optional<QString> text = file.value(m_section, m_key);
        return text && m_decode(*text).has_value();
    }

    // false when the file could not be written.
    bool set(const T& value, SettingsFile& file) const
    {
        return file.setValue(m_section, m_key, m_encode(value));
    }
    bool set(const T& value) const { return set(value, *SettingsFile::main()); }

private:
    QString m_section;
    QString m_key;
    T m_default{};
    DefaultOf m_defaultOf = nullptr;
    Decode m_decode;
    Encode m_encode;
};
