#include "controllers/journalspool.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>
#include <csignal>
#include <utility>

#include "common/apphome.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
constexpr quint32 Magic = 0x41434A31; // "ACJ1"
constexpr quint16 Version = 1;
constexpr int EventInts = 11;
constexpr int MaxEvents = 4000;
const QString ConfirmedSuffix = QStringLiteral(".jrn");
const QString UnconfirmedSuffix = QStringLiteral(".unconfirmed");

// A rename survives a crash of the process at once; a power loss needs the directory synced.
void syncDirectory(const QString& dir)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(dir);
#endif
}

bool readJournal(const QString& path, SpooledJournal& j)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&f);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    in >> magic >> version;
    if (magic != Magic || version != Version)
        return false;
    in >> j.database >> j.mode >> j.deviceId >> j.controller >> j.firstId >> count;
    if (in.status() != QDataStream::Ok || count < 0 || count > MaxEvents ||
        (j.mode != SpooledJournal::DeviceRow && j.mode != SpooledJournal::ByController) ||
        j.firstId < 0)
        return false;
    j.raw.resize(count * EventInts);
    for (qint32& v : j.raw)
        in >> v;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    j.path = path;
    j.forgotten = path.endsWith(ConfirmedSuffix);
    return true;
}
} // namespace

JournalSpool::JournalSpool(const QString& dir)
    : m_dir(dir.isEmpty() ? AppHome::filePath(QStringLiteral("spool")) : dir)
{
}

JournalSpool::~JournalSpool()
{
    unlock();
}

bool JournalSpool::lock(int timeoutMs)
{
    if (m_lock)
        return true;
    QDir().mkpath(m_dir);
    auto l = std::make_unique<QLockFile>(m_dir + QStringLiteral("/spool.lock"));
    l->setStaleLockTime(0); // only a dead holder's lock is stale, never a slow one's
    if (!l->tryLock(timeoutMs))
        return false;
    m_lock = std::move(l);
    return true;
}

void JournalSpool::unlock()
{
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

QString JournalSpool::newPath(bool forgotten) const
{
    static std::atomic<int> counter{0};
    // Names sort in the order the journals were taken.
    return QStringLiteral("%1/%2-%3-%4%5")
        .arg(m_dir)
        .arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
        .arg(++counter % 100000, 5, 10, QLatin1Char('0'))
        .arg(QCoreApplication::applicationPid())
        .arg(forgotten ? ConfirmedSuffix : UnconfirmedSuffix);
}

bool JournalSpool::write(SpooledJournal& j, QString* error)
{
    if (!QDir().mkpath(m_dir)) {
        if (error)
            *error = QStringLiteral("Не могу создать ") + m_dir;
        return false;
    }
    const QString path = j.path.isEmpty() ? newPath(j.forgotten) : j.path;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QDataStream out(&f);
    out.setVersion(QDataStream::Qt_6_0);
    out << Magic << Version << j.database << j.mode << j.deviceId << j.controller << j.firstId
        << qint32(j.count());
    for (qint32 v : std::as_const(j.raw))
        out << v;
    if (out.status() != QDataStream::Ok || !f.commit()) { // commit syncs the file to disk
        if (error)
            *error = f.errorString();
        return false;
    }
    syncDirectory(m_dir);
    j.path = path;
    return true;
}

bool JournalSpool::markForgotten(SpooledJournal& j)
{
    if (j.forgotten || j.path.isEmpty())
        return true;
    QString to = j.path;
    to.chop(UnconfirmedSuffix.size());
    to += ConfirmedSuffix;
    if (!QFile::rename(j.path, to))
        return false;
    j.path = to;
    j.forgotten = true;
    return true;
}

bool JournalSpool::remove(const SpooledJournal& j)
{
    return j.path.isEmpty() || QFile::remove(j.path) || !QFileInfo::exists(j.path);
}

QList<SpooledJournal> JournalSpool::pending(const QString& database, QStringList* damaged) const
{
    QList<SpooledJournal> out;
    const QDir d(m_dir);
    const QStringList names = d.entryList(
        {QStringLiteral("*") + ConfirmedSuffix, QStringLiteral("*") + UnconfirmedSuffix},
        QDir::Files, QDir::Name);
    for (const QString& name : names) {
        SpooledJournal j;
        const QString path = d.filePath(name);
        if (!readJournal(path, j)) {
            // Kept for the administrator, out of the way of the next reads.
            QFile::rename(path, path + QStringLiteral(".damaged"));
            if (damaged)
                *damaged << path;
            continue;
        }
        if (j.database == database)
            out << j;
    }
    return out;
}

QString JournalSpool::rejectFile() const
{
    return m_dir + QStringLiteral("/rejected.txt");
}

void JournalSpool::reject(const QStringList& lines) const
{
    if (lines.isEmpty())
        return;
    QDir().mkpath(m_dir);
    QFile f(rejectFile());
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    for (const QString& l : lines)
        f.write((l + QLatin1Char('\n')).toUtf8());
    f.flush();
}

void JournalSpool::crashPoint(const char* point)
{
    static const QByteArray at = qgetenv("ACS_TEST_CRASH_AT");
    if (!at.isEmpty() && at == point)
        std::raise(SIGKILL);
}
