#include "database/dbarchive.h"

#include <cerrno>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "database/aliasregistry.h"
#include "database/dbcreator.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/serverdump.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"
#include "database/tablecheck.h"

namespace DbArchive {

const SettingValue<QString> DirArchieve("ARCHIEVE", "DirArchieve", QString(),
                                        [](const QString& text) {
                                            return std::optional<QString>(text.trimmed());
                                        });

namespace {

constexpr zip_uint64_t kMaxInfoSize = 4096;

struct ZipDiscard
{
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

[[noreturn]] void fail(const QString& message, DbErrorKind kind = DbErrorKind::General)
{
    throw DbError(kind, message);
}

// The file system ran out of room for the file: the disk or the user's quota is full, or the
// file may not grow any larger.
bool noSpace(int err)
{
    return err == ENOSPC || err == EFBIG
#ifdef EDQUOT
           || err == EDQUOT
#endif
        ;
}

constexpr const char* kNoSpace = "Ошибка записи: не хватает места на диске";

// The operator's words for a copy that did not fit: the engine's own text says nothing to him.
template <typename Job> void withNoSpaceText(const QString& then, Job job)
{
    try {
        job();
    } catch (const DbError& e) {
        if (!e.has(DbErrorKind::DiskFull))
            throw;
        fail(QString::fromUtf8(kNoSpace) +
                 (then.isEmpty() ? QString() : QStringLiteral("\r\n") + then),
             DbErrorKind::DiskFull);
    }
}

QString dbFileName()
{
    return QString::fromLatin1(DbEngine::kDatabaseFileName);
}

bool isInside(const QString& dir, const QString& parent)
{
    const QString d = QFileInfo(dir).canonicalFilePath();
    const QString p = QFileInfo(parent).canonicalFilePath();
    return !d.isEmpty() && !p.isEmpty() && (d == p || d.startsWith(p + QLatin1Char('/')));
}

// The database file in `dir` passes the engine's full check of its pages and indexes.
void checkCopy(const QString& dir)
{
    const QString name = DbEngine::uniqueConnectionName(QStringLiteral("acs_copycheck"));
    QStringList problems;
    {
        const QSqlDatabase db = DbEngine::openDirectory(name, dir);
        problems = DbEngine::dialect(db).integrityProblems(db);
    }
    DbEngine::close(name);
    if (!problems.isEmpty())
        fail(QStringLiteral("Копия БД не прошла проверку: ") + problems.first(),
             DbErrorKind::Corrupt);
}

// The engine's structural check of every page of a snapshot: the copy is a page-for-page
// image of the database file, so its pages are what has to be seen (the slow cross-check of
// every index entry against its row is the structure check of the database-work area). The
// file is opened as immutable, read only and without side files, so the check may run on
// another thread while the same file is being compressed. Empty when sound, else the first
// finding.
QString quickCheck(const QString& file)
{
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded() + "?immutable=1";
    sqlite3* db = nullptr;
    QString finding;
    int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW)
            break;
        const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (line && qstrcmp(line, "ok") != 0) {
            finding = QString::fromUtf8(line);
            break;
        }
    }
    if (finding.isEmpty() && rc != SQLITE_DONE)
        finding = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_finalize(st);
    sqlite3_close(db);
    return finding;
}

// A consistent copy of the database into dir/acsdata.db.
void snapshot(const QSqlDatabase& db, const QString& dir)
{
    DbEngine::dialect(db).snapshotTo(db, QDir(dir).filePath(dbFileName()));
}

// Refused while another connection holds a write transaction.
void requireNoWriter(const QSqlDatabase& db)
{
    SqlDialect& d = DbEngine::dialect(db);
    try {
        const auto session = d.writeSession(db, 0);
        SqlTransaction tx(db);
        tx.rollback();
    } catch (const DbError& e) {
        if (e.kind() != DbErrorKind::Busy)
            throw;
        fail(QStringLiteral("Нет монопольного доступа к БД: работают другие пользователи\r\n"
                            "Архив создать невозможно"),
             DbErrorKind::Busy);
    }
}

QString zipError(zip_t* z)
{
    return QString::fromUtf8(zip_strerror(z));
}

ZipPtr openZip(const QString& path, int flags)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!z)
        fail(QStringLiteral("Ошибка при чтении файла: \r\n") + path);
    return ZipPtr(z);
}

// The index of the entry whose base name is `name` (case-insensitive); -1 when none.
zip_int64_t findEntry(zip_t* z, const QString& name)
{
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        QString entry = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (entry.section(QLatin1Char('/'), -1).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString readInfo(zip_t* z)
{
    const zip_int64_t i = findEntry(z, QString::fromLatin1(kInfoFile));
    if (i < 0)
        return {};
    zip_stat_t st;
    if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > kMaxInfoSize)
        return {};
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    if (!f)
        return {};
    QByteArray data(qsizetype(st.size), '\0');
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (got != zip_int64_t(st.size))
        return {};
    return QString::fromUtf8(data).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
}

// The entry's declared size, refused before anything is written when the disk of `dir` cannot
// take it (with room to spare for the engine's own files).
zip_uint64_t checkEntrySize(zip_t* z, zip_int64_t index, const QString& dir)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        fail(QStringLiteral("Архив поврежден: не указан размер файла БД"), DbErrorKind::Corrupt);
    constexpr qint64 spare = 16 * 1024 * 1024;
    const qint64 free = QStorageInfo(dir).bytesAvailable();
    if (free >= 0 && (st.size > zip_uint64_t(std::numeric_limits<qint64>::max() - spare) ||
                      qint64(st.size) + spare > free))
        fail(QStringLiteral("Ошибка записи: не хватает места на диске (нужно %1 МБ)")
                 .arg((st.size + (1 << 20) - 1) >> 20),
             DbErrorKind::DiskFull);
    return st.size;
}

// A database file of the embedded engine: its header names its page size and page count, and
// the entry must be exactly that long. Anything else is refused on its first bytes, before the
// rest is unpacked.
void checkDatabaseHeader(const QByteArray& first, zip_uint64_t declared)
{
    const auto refuse = [] {
        fail(QStringLiteral("Архив поврежден: в нем не файл БД"), DbErrorKind::Corrupt);
    };
    if (first.size() < 100 || !first.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        refuse();
    const auto byte = [&first](int i) { return quint32(quint8(first[i])); };
    quint32 pageSize = byte(16) << 8 | byte(17);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = byte(28) << 24 | byte(29) << 16 | byte(30) << 8 | byte(31);
    const quint32 changes = byte(24) << 24 | byte(25) << 16 | byte(26) << 8 | byte(27);
    const quint32 validFor = byte(92) << 24 | byte(93) << 16 | byte(94) << 8 | byte(95);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        refuse();
    // The page count is trusted only when the file was last written by an engine that keeps
    // it; otherwise the size need only be whole pages.
    if (validFor == changes && pages != 0 ? declared != zip_uint64_t(pageSize) * pages
                                          : declared % pageSize != 0)
        refuse();
}

// Streams one entry into `path`; a short or failed read throws (the caller removes the file).
// `firstChunk` sees the first bytes (and the declared size) before they are written and may
// refuse them.
void extractEntry(zip_t* z, zip_int64_t index, const QString& path,
                  const std::function<void(const QByteArray&, zip_uint64_t)>& firstChunk = {})
{
    const zip_uint64_t declared = checkEntrySize(z, index, QFileInfo(path).absolutePath());
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(index), 0);
    if (!f)
        fail(QStringLiteral("Ошибка при чтении файла: \r\n") + zipError(z));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        zip_fclose(f);
        fail(QStringLiteral("Ошибка записи на диск"), DbErrorKind::FileDenied);
    }
    QByteArray buf(1 << 20, '\0');
    zip_uint64_t total = 0;
    for (bool first = true;; first = false) {
        const zip_int64_t n = zip_fread(f, buf.data(), zip_uint64_t(buf.size()));
        if (n < 0) {
            zip_fclose(f);
            fail(QStringLiteral("Ошибка при чтении архива"));
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        if (total > declared) {
            zip_fclose(f);
            fail(QStringLiteral("Архив поврежден: файл длиннее указанного"), DbErrorKind::Corrupt);
        }
        if (first && firstChunk) {
            try {
                firstChunk(buf.left(int(n)), declared);
            } catch (...) {
                zip_fclose(f);
                throw;
            }
        }
        if (out.write(buf.constData(), n) != n) {
            zip_fclose(f);
            fail(QStringLiteral("Ошибка записи на диск"), DbErrorKind::DiskFull);
        }
    }
    zip_fclose(f);
    if (!out.flush())
        fail(QStringLiteral("Ошибка записи на диск"), DbErrorKind::DiskFull);
}

// The written file reaches the disk before it is reported or put in place.
void syncFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        fail(QStringLiteral("Ошибка записи на диск"), DbErrorKind::FileDenied);
    if (::fsync(f.handle()) != 0)
        fail(QStringLiteral("Ошибка записи на диск"),
             noSpace(errno) ? DbErrorKind::DiskFull : DbErrorKind::General);
}

// The archive written from `dbFile` (an entry of the same name) opens, its directory is consistent,
// and its database entry reads back whole: libzip checks the stored CRC at the end of the entry,
// and the size is that of the copy (which was checked before zipping, so it is not checked again).
void verifyArchive(const QString& path, const QString& dbFile)
{
    ZipPtr z = openZip(path, ZIP_RDONLY | ZIP_CHECKCONS);
    if (readInfo(z.get()).isEmpty())
        fail(QStringLiteral("В архиве нет файла ") + QString::fromLatin1(kInfoFile));
    const zip_int64_t i = findEntry(z.get(), QFileInfo(dbFile).fileName());
    if (i < 0)
        fail(QStringLiteral("В архиве нет файла БД"));
    const auto broken = [&] {
        fail(QStringLiteral("Архив не прошел проверку: ") + path, DbErrorKind::Corrupt);
    };
    zip_file_t* f = zip_fopen_index(z.get(), zip_uint64_t(i), 0);
    if (!f)
        broken();
    QByteArray buf(1 << 20, '\0');
    qint64 total = 0;
    zip_int64_t n = 0;
    while ((n = zip_fread(f, buf.data(), zip_uint64_t(buf.size()))) > 0)
        total += n;
    zip_fclose(f);
    if (n < 0 || total != QFileInfo(dbFile).size())
        broken();
}

// Writes the zip `partial` holding `file` as `entry` and ArxINFO.TXT. The fastest deflate
// level: the archive is written while the operator waits, and the stronger levels save little
// on database pages for several times the time; a file compressed already is stored.
void writeZip(const QString& partial, const QString& file, const char* entry, bool deflate,
              const QDateTime& when)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!z)
        fail(QStringLiteral("Ошибка записи на диск"), DbErrorKind::FileDenied);
    ZipPtr zip(z);
    const QByteArray info = (infoLine(when) + QStringLiteral("\r\n")).toUtf8();
    zip_source_t* infoSrc = zip_source_buffer(z, info.constData(), zip_uint64_t(info.size()), 0);
    const QByteArray path = QFile::encodeName(file);
    zip_source_t* dataSrc = zip_source_file(z, path.constData(), 0, -1);
    if (!infoSrc || !dataSrc)
        fail(QStringLiteral("Ошибка записи на диск"));
    const zip_int64_t iData = zip_file_add(z, entry, dataSrc, 0);
    if (iData < 0)
        zip_source_free(dataSrc);
    const zip_int64_t iInfo = zip_file_add(z, kInfoFile, infoSrc, 0);
    if (iInfo < 0)
        zip_source_free(infoSrc);
    if (iData < 0 || iInfo < 0)
        fail(QStringLiteral("Ошибка записи на диск: ") + zipError(z));
    zip_set_file_compression(z, zip_uint64_t(iData), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
    zip_set_file_compression(z, zip_uint64_t(iInfo), ZIP_CM_DEFLATE, 1);
    if (zip_close(z) != 0)
        fail(QStringLiteral("Ошибка записи на диск: ") + zipError(z),
             noSpace(zip_error_code_system(zip_get_error(z))) ? DbErrorKind::DiskFull
                                                              : DbErrorKind::General);
    (void)zip.release(); // closed
}

// The server's copy: a pg_dump file in target, checked and synced under a temporary name.
void backupServer(const QSqlDatabase& db, const QString& target)
{
    const QString final = QDir(target).filePath(QString::fromLatin1(ServerDump::kDumpFileName));
    if (QFileInfo::exists(final))
        fail(QStringLiteral("В выбранной директории уже есть копия БД: ") + final);
    QTemporaryDir tmp(QDir(target).filePath(QStringLiteral(".acs-backup-XXXXXX")));
    if (!tmp.isValid())
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::DirectoryDenied);
    const QString file = tmp.filePath(QString::fromLatin1(ServerDump::kDumpFileName));
    ServerDump::dump(db, file);
    ServerDump::check(file);
    syncFile(file);
    if (!QFile::rename(file, final))
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::FileDenied);
}

// The server's archive: the pg_dump file (compressed by pg_dump itself, so stored) and
// ArxINFO.TXT. pg_dump reads one consistent snapshot while others go on working.
void archiveServer(const QSqlDatabase& db, const QString& path, const QDateTime& when)
{
    QTemporaryDir tmp(QFileInfo(path).absolutePath() + QStringLiteral("/.acs-archive-XXXXXX"));
    if (!tmp.isValid())
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::DirectoryDenied);
    const QString file = tmp.filePath(QString::fromLatin1(ServerDump::kDumpFileName));
    ServerDump::dump(db, file);
    ServerDump::check(file);
    const QString partial = tmp.filePath(QStringLiteral("archive.zip"));
    writeZip(partial, file, ServerDump::kDumpFileName, false, when);
    verifyArchive(partial, file);
    syncFile(partial);
    if (!QFile::rename(partial, path))
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::FileDenied);
}

} // namespace

QString infoLine(const QDateTime& when)
{
    return QStringLiteral("Архив от ") + when.toString(QStringLiteral("dd_MM_yyyy H:mm"));
}

QString defaultName(const QDate& today)
{
    return QStringLiteral("Архив от ") + today.toString(QStringLiteral("dd_MM_yyyy"));
}

QString archivePath(const QString& dir, const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')) ||
        n.contains(QLatin1String("..")))
        fail(QStringLiteral("Недопустимые символы в имени файла-архива"));
    QString file = n;
    file.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QDir(dir).filePath(file + QStringLiteral(".ZIP"));
}

namespace {
void backupCopy(const QSqlDatabase& db, const QString& databaseDir, const QString& target);
void archiveCopy(const QSqlDatabase& db, const QString& path, const QDateTime& when);
} // namespace

void backup(const QSqlDatabase& db, const QString& databaseDir, const QString& target)
{
    withNoSpaceText(QStringLiteral("Резервная копия БД не создана"),
                    [&] { backupCopy(db, databaseDir, target); });
}

void createArchive(const QSqlDatabase& db, const QString& path, const QDateTime& when)
{
    withNoSpaceText(QString(), [&] { archiveCopy(db, path, when); });
}

namespace {
void backupCopy(const QSqlDatabase& db, const QString& databaseDir, const QString& target)
{
    if (!QFileInfo(target).isDir())
        fail(QStringLiteral("Директория не найдена: ") + target, DbErrorKind::NotFound);
    if (DbEngine::isServer(db)) {
        backupServer(db, target);
        return;
    }
    if (isInside(target, databaseDir))
        fail(QStringLiteral("Резервную копию нельзя поместить в директорию БД"),
             DbErrorKind::DirectoryDenied);
    // The check has told the operator why.
    if (!DirHasNoDatabase(target))
        fail(QStringLiteral("Резервная копия БД не создана"));
    QTemporaryDir tmp(QDir(target).filePath(QStringLiteral(".acs-backup-XXXXXX")));
    if (!tmp.isValid())
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::DirectoryDenied);
    snapshot(db, tmp.path());
    checkCopy(tmp.path());
    const QString final = QDir(target).filePath(dbFileName());
    for (const char* stray : {"-wal", "-shm"})
        QFile::remove(final + QLatin1String(stray));
    QFile::remove(final);
    syncFile(tmp.filePath(dbFileName()));
    if (!QFile::rename(tmp.filePath(dbFileName()), final))
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::FileDenied);
}

void archiveCopy(const QSqlDatabase& db, const QString& path, const QDateTime& when)
{
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists())
        fail(QStringLiteral("Директория архивов БД не найдена"), DbErrorKind::NotFound);
    if (fi.exists())
        fail(QStringLiteral("Архив с таким именем уже существует"));
    if (DbEngine::isServer(db)) {
        archiveServer(db, path, when);
        return;
    }
    requireNoWriter(db);
    QTemporaryDir tmp(fi.absolutePath() + QStringLiteral("/.acs-archive-XXXXXX"));
    if (!tmp.isValid())
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::DirectoryDenied);
    snapshot(db, tmp.path());
    const QString copy = tmp.filePath(dbFileName());
    // The copy is checked while it is compressed; the archive counts only if both succeed.
    std::future<QString> check = std::async(std::launch::async, quickCheck, copy);
    const auto waitCheck = qScopeGuard([&check] {
        if (check.valid())
            check.wait();
    });

    const QString partial = tmp.filePath(QStringLiteral("archive.zip"));
    writeZip(partial, copy, DbEngine::kDatabaseFileName, true, when);
    const QString finding = check.get();
    if (!finding.isEmpty())
        fail(QStringLiteral("Копия БД не прошла проверку: ") + finding, DbErrorKind::Corrupt);
    verifyArchive(partial, copy);
    syncFile(partial);
    if (!QFile::rename(partial, path))
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::FileDenied);
}
} // namespace

QStringList listArchives(const QString& dir)
{
    QStringList entries;
    const QFileInfoList files =
        QDir(dir).entryInfoList(QStringList{QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        int code = 0;
        ZipPtr z(zip_open(QFile::encodeName(f.absoluteFilePath()).constData(), ZIP_RDONLY, &code));
        if (!z)
            continue;
        const QString line = readInfo(z.get());
        if (line.isEmpty())
            continue;
        entries << line + QStringLiteral(" (файл \"") + f.fileName() + QStringLiteral("\")");
    }
    return entries;
}

QString fileOfEntry(const QString& entry)
{
    const qsizetype open = entry.lastIndexOf(QStringLiteral("(файл \""));
    if (open < 0)
        return {};
    const qsizetype start = open + 7;
    const qsizetype end = entry.indexOf(QLatin1Char('"'), start);
    return end < 0 ? QString() : entry.mid(start, end - start);
}

void restore(const QString& zipPath, const QString& target)
{
    if (!QFileInfo(target).isDir())
        fail(QStringLiteral("Директория для восстанавливаемой БД не найдена"),
             DbErrorKind::NotFound);
    // Checked again here: the directory may have changed since it was chosen.
    if (!DirHasNoDatabase(target))
        fail(QStringLiteral("Восстановление БД из архива не выполнено"));
    const QString final = QDir(target).filePath(dbFileName());
    for (const char* stray : {"-wal", "-shm"})
        if (QFileInfo::exists(final + QLatin1String(stray)))
            fail(QStringLiteral("В директории для восстанавливаемой БД есть файл ") + dbFileName() +
                 QLatin1String(stray));
    ZipPtr z = openZip(zipPath, ZIP_RDONLY);
    const zip_int64_t i = findEntry(z.get(), dbFileName());
    if (i < 0 && findEntry(z.get(), QString::fromLatin1(ServerDump::kDumpFileName)) >= 0)
        fail(QStringLiteral("В архиве копия БД сервера: ее можно восстановить только на сервере"));
    if (i < 0)
        fail(QStringLiteral("Ошибка при чтении файла: \r\n") + zipPath);
    QTemporaryDir tmp(QDir(target).filePath(QStringLiteral(".acs-restore-XXXXXX")));
    if (!tmp.isValid())
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::DirectoryDenied);
    extractEntry(z.get(), i, tmp.filePath(dbFileName()), checkDatabaseHeader);
    checkCopy(tmp.path());
    QFile::remove(final);
    if (!QFile::rename(tmp.filePath(dbFileName()), final))
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::FileDenied);
}

bool holdsServerDump(const QString& zipPath)
{
    ZipPtr z = openZip(zipPath, ZIP_RDONLY);
    return findEntry(z.get(), dbFileName()) < 0 &&
           findEntry(z.get(), QString::fromLatin1(ServerDump::kDumpFileName)) >= 0;
}

AliasDef restoreToServer(const QString& zipPath, const QSqlDatabase& current,
                         const QString& database)
{
    ZipPtr z = openZip(zipPath, ZIP_RDONLY);
    const zip_int64_t i = findEntry(z.get(), QString::fromLatin1(ServerDump::kDumpFileName));
    if (i < 0 && findEntry(z.get(), dbFileName()) >= 0)
        fail(QStringLiteral("В архиве файл БД: его можно восстановить только в директорию"));
    if (i < 0)
        fail(QStringLiteral("Ошибка при чтении файла: \r\n") + zipPath);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        fail(QStringLiteral("Ошибка записи: нет доступа"), DbErrorKind::DirectoryDenied);
    const QString file = tmp.filePath(QString::fromLatin1(ServerDump::kDumpFileName));
    extractEntry(z.get(), i, file);
    ServerDump::check(file);
    const AliasDef target = ServerDump::prepareTarget(current, database);
    ServerDump::restore(file, target);
    // The restored database passes the start-up's table check.
    const QString name = DbEngine::uniqueConnectionName(QStringLiteral("acs_restored"));
    QString message;
    bool ok = false;
    try {
        ok = CheckExistTables77(DbEngine::openServer(name, target), message);
    } catch (const DbError&) {
        DbEngine::close(name);
        throw;
    }
    DbEngine::close(name);
    if (!ok)
        fail(QStringLiteral("Восстановленная БД не прошла проверку:\r\n") + message,
             DbErrorKind::Corrupt);
    return target;
}

void pruneArchives(const QString& dir, int keep)
{
    QFileInfoList files =
        QDir(dir).entryInfoList(QStringList{QStringLiteral("*.zip")}, QDir::Files, QDir::Time);
    for (qsizetype i = keep; i < files.size(); ++i)
        QFile::remove(files[i].absoluteFilePath());
}

} // namespace DbArchive
