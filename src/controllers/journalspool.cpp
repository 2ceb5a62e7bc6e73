#include "controllers/journalspool.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "common/apphome.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
constexpr quint32 Magic = 0x41434A31; // "ACJ1"
constexpr quint16 Version = 2;        // 1: without the trailing checksum
constexpr int EventInts = 11;
constexpr int MaxEvents = 4000;
const QString ConfirmedSuffix = QStringLiteral(".jrn");
const QString UnconfirmedSuffix = QStringLiteral(".unconfirmed");

const QString TempSuffix = QStringLiteral(".tmp");
const QString DamagedSuffix = QStringLiteral(".damaged");

// The same words the database's errors use for the same causes.
QString systemError(int err)
{
    switch (err) {
    case ENOSPC:
    case EFBIG: // the file may grow no further: the same for the operator
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("Нет места на диске");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("Нет доступа");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

// Test hook: ACS_TEST_SPOOL_WRITE_LIMIT=<bytes> makes every spool write fail with "no space
// left" once that many bytes of the file are written, as a full file system does.
qint64 writeLimit()
{
    static const qint64 limit = [] {
        bool ok = false;
        const qint64 v = qEnvironmentVariable("ACS_TEST_SPOOL_WRITE_LIMIT").toLongLong(&ok);
        return ok && v >= 0 ? v : qint64(-1);
    }();
    return limit;
}

// The trailing checksum of a spool file: the first eight bytes of SHA-256 of what precedes it.
QByteArray checksum(const QByteArray& body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).left(8);
}

// Writes, flushes and syncs the whole file, then reads it back: a file cut short by a full
// disk or a failed sync is never taken for a kept journal.
bool writeDurably(const QString& path, const QByteArray& bytes, QString* why)
{
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = systemError(errno);
        return false;
    }
    const qint64 limit = writeLimit();
    qint64 done = 0;
    int err = 0;
    while (done < bytes.size()) {
        qint64 chunk = bytes.size() - done;
        if (limit >= 0 && done + chunk > limit)
            chunk = limit - done;
        const ssize_t n = chunk > 0 ? ::write(fd, bytes.constData() + done, size_t(chunk)) : -1;
        if (n < 0 && chunk > 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = chunk > 0 && n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err) {
        *why = systemError(err);
        return false;
    }
#else
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        *why = out.errorString();
        return false;
    }
    out.close();
#endif
    QFile back(path);
    if (!back.open(QIODevice::ReadOnly)) {
        *why = back.errorString();
        return false;
    }
    const QByteArray read = back.readAll();
    if (read.size() != bytes.size() || checksum(read) != checksum(bytes)) {
        *why = QStringLiteral("файл записан не полностью");
        return false;
    }
    return true;
}

bool replaceFile(const QString& from, const QString& to, QString* why)
{
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *why = systemError(errno);
        return false;
    }
    return true;
#else
    QFile::remove(to);
    if (!QFile::rename(from, to)) {
        *why = QStringLiteral("не удалось переименовать");
        return false;
    }
    return true;
#endif
}

// A rename survives a crash of the process at once; a power loss needs the directory synced.
bool syncDirectory(const QString& dir, QString* why = nullptr)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        if (why)
            *why = systemError(err);
        return false;
    }
    ::close(fd);
#else
    Q_UNUSED(dir);
    Q_UNUSED(why);
#endif
    return true;
}

bool readJournal(const QString& path, SpooledJournal& j)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    quint32 magic = 0;
    quint16 version = 0;
    qint32 count = 0;
    {
        QDataStream head(bytes);
        head >> magic >> version;
    }
    if (magic != Magic || (version != Version && version != 1))
        return false;
    if (version == Version) {
        if (bytes.size() < 8 || checksum(bytes.left(bytes.size() - 8)) != bytes.right(8))
            return false;
        bytes.chop(8);
    }
    QDataStream body(bytes);
    body.setVersion(QDataStream::Qt_6_0);
    body >> magic >> version;
    body >> j.database >> j.mode >> j.deviceId >> j.controller >> j.firstId >> count;
    if (body.status() != QDataStream::Ok || count < 0 || count > MaxEvents ||
        (j.mode != SpooledJournal::DeviceRow && j.mode != SpooledJournal::ByController) ||
        j.firstId < 0)
        return false;
    j.raw.resize(count * EventInts);
    for (qint32& v : j.raw)
        body >> v;
    if (body.status() != QDataStream::Ok || !body.atEnd())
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
    m_lockProblem.clear();
    QDir().mkpath(m_dir);
    auto l = std::make_unique<QLockFile>(m_dir + QStringLiteral("/spool.lock"));
    l->setStaleLockTime(0); // only a dead holder's lock is stale, never a slow one's
    if (!l->tryLock(timeoutMs)) {
        m_lockBusy = l->error() == QLockFile::LockFailedError;
        m_lockProblem = m_lockBusy ? QStringLiteral("Журналы событий уже читает другая программа")
                                   : lockFailure();
        return false;
    }
    m_lock = std::move(l);
    // A temporary file left by a process that died before its rename: its journal was never
    // let go of by the driver.
    const QDir d(m_dir);
    for (const QString& name :
         d.entryList({QStringLiteral("*") + TempSuffix}, QDir::Files | QDir::Hidden))
        QFile::remove(d.filePath(name));
    return true;
}

void JournalSpool::unlock()
{
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

QString JournalSpool::lockFailure() const
{
    // The lock file says no more than that it could not be made: a small file written the way
    // journals are tells a full disk from a refusal.
    int err = 0;
#ifdef Q_OS_UNIX
    const QString probe = m_dir + QStringLiteral("/spool.probe") + TempSuffix;
    const int fd = ::open(QFile::encodeName(probe).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
    } else {
        const QByteArray bytes(4096, '\0');
        const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
        if (n < 0)
            err = errno;
        else if (n < bytes.size())
            err = ENOSPC;
        ::close(fd);
        ::unlink(QFile::encodeName(probe).constData());
    }
#endif
    if (err == ENOSPC || err == EFBIG
#ifdef EDQUOT
        || err == EDQUOT
#endif
    )
        return QStringLiteral("Нет места на диске для очереди событий: ") + m_dir;
    return QStringLiteral("Нет доступа к очереди событий: ") + m_dir;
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
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QDir().mkpath(m_dir))
        return fail(QStringLiteral("Не могу создать ") + m_dir);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << Magic << Version << j.database << j.mode << j.deviceId << j.controller << j.firstId
            << qint32(j.count());
        for (qint32 v : std::as_const(j.raw))
            out << v;
        if (out.status() != QDataStream::Ok)
            return fail(QStringLiteral("ошибка записи в память"));
    }
    bytes += checksum(bytes);

    const bool fresh = j.path.isEmpty();
    const QString path = fresh ? newPath(j.forgotten) : j.path;
    const QString tmp = path + TempSuffix;
    QString why;
    if (!writeDurably(tmp, bytes, &why)) {
        QFile::remove(tmp);
        return fail(why + QStringLiteral(": ") + tmp);
    }
    if (!replaceFile(tmp, path, &why)) {
        QFile::remove(tmp);
        return fail(why + QStringLiteral(": ") + path);
    }
    if (!syncDirectory(m_dir, &why)) {
        // The rename may not survive a power loss: a new file is taken back, so that the
        // driver keeps the journal; a rewritten one stays, it is no worse than before.
        if (fresh)
            QFile::remove(path);
        return fail(why + QStringLiteral(": ") + m_dir);
    }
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
    syncDirectory(m_dir);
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
            const QString aside = path + DamagedSuffix;
            if (!QFile::rename(path, aside) && damaged)
                *damaged << path;
            continue;
        }
        if (j.database == database)
            out << j;
    }
    return out;
}

QStringList JournalSpool::damagedFiles() const
{
    const QDir d(m_dir);
    QStringList out;
    for (const QString& name :
         d.entryList({QStringLiteral("*") + DamagedSuffix}, QDir::Files, QDir::Name))
        out << d.filePath(name);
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
