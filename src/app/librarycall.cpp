#include "app/librarycall.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <dlfcn.h>

#include "app/appexception.h"
#include "common/apphome.h"
#include "common/libraryentries.h"
#include "common/settingsfile.h"
#include "database/dberror.h"

LibraryCall::LibraryCall(const QString& dir, const QString& fileName)
{
    const QString base = dir.isEmpty() ? AppHome::programDir() : dir;
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
        fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        m_error = QStringLiteral("library name with a directory part refused: ") + fileName;
    else if (!QDir::isAbsolutePath(base))
        m_error = QStringLiteral("library directory is not an absolute path: ") + base;
    else
        m_path = QDir::cleanPath(base + QLatin1Char('/') + fileName);
}

LibraryCall::~LibraryCall()
{
    unload();
}

bool LibraryCall::load()
{
    if (m_path.isEmpty())
        return false;
    // QLibrary would try other prefixes and suffixes for a missing file; only this file counts.
    if (!QFileInfo(m_path).isFile()) {
        m_error = QStringLiteral("no library file ") + m_path;
        return false;
    }
    m_error.clear();
    m_library.setFileName(m_path);
    return m_library.load();
}

QFunctionPointer LibraryCall::resolve(const char* entry)
{
    if (!m_library.isLoaded())
        return nullptr;
    dlerror(); // clear a stale error
    const QFunctionPointer address = m_library.resolve(entry);
    if (!address) {
        // QLibrary keeps no text for a missing symbol; the loader's own last error names it.
        const char* system = dlerror();
        m_error =
            system ? QString::fromLocal8Bit(system)
                   : m_path + QStringLiteral(": undefined symbol: ") + QString::fromLatin1(entry);
    }
    return address;
}

QString LibraryCall::errorString() const
{
    return m_error.isEmpty() ? m_library.errorString() : m_error;
}

void LibraryCall::unload()
{
    if (m_library.isLoaded())
        m_library.unload();
}

namespace {
// An exception leaving an entry may be of a type the library itself defines, whose code goes
// away with the library. It is replaced here, while the library is still loaded, by one of ours
// that the application's handler shows with the same text.
//
// The library reads and writes ACSMAIN.INI itself; once it returns, the console's copy is read
// again so that the console's next save keeps what the library wrote.
template <typename Call> auto guarded(const QString& file, Call&& call) -> decltype(call())
{
    const auto rereadSettings = qScopeGuard([] { SettingsFile::main()->reload(); });
    try {
        return call();
    } catch (const DbError& e) {
        throw DbError(e.entries(), e.context());
    } catch (const std::exception& e) {
        throw std::runtime_error(AppExceptionText(e).toStdString());
    } catch (...) {
        // A library may throw what is no std::exception; the operator still gets a message.
        throw std::runtime_error(QString(QStringLiteral("Ошибка в модуле ") + file).toStdString());
    }
}
} // namespace

bool RunTimesheet(const QString& dir, void* appWindow, int top, int left, int width, int height,
                  void* icon)
{
    LibraryCall lib(dir, QString::fromLatin1(LibraryEntries::kTimesheetFile));
    if (!lib.load())
        throw LibraryLoadError(QStringLiteral("У вас не установлен модуль табельного учета"));
    const auto entry =
        reinterpret_cast<CrTimesheetEntry>(lib.resolve(LibraryEntries::kCrTimesheet));
    if (!entry)
        throw LibraryLoadError(lib.errorString());
    return guarded(QString::fromLatin1(LibraryEntries::kTimesheetFile),
                   [&] { return entry(appWindow, top, left, width, height, icon); });
}

namespace {
// The Lister entry, or nullptr when the library or the entry is missing.
template <typename Entry> Entry listerEntry(LibraryCall& lib, const char* name)
{
    if (!lib.load())
        return nullptr;
    return reinterpret_cast<Entry>(lib.resolve(name));
}

QString listerFile()
{
    return QString::fromLatin1(LibraryEntries::kListerFile);
}
} // namespace

bool ListerOpenList(const QString& listCode, const QString& dir)
{
    LibraryCall lib(dir, listerFile());
    const auto entry = listerEntry<OpenListEntry>(lib, LibraryEntries::kOpenList);
    if (!entry)
        return false;
    const QByteArray code = listCode.toUtf8();
    return guarded(listerFile(), [&] { return entry(code.constData()); });
}

bool ListerEditFields(int& object, const QString& dir)
{
    LibraryCall lib(dir, listerFile());
    const auto entry = listerEntry<EditFieldsEntry>(lib, LibraryEntries::kEditFields);
    if (!entry)
        return false;
    return guarded(listerFile(), [&] { return entry(&object); });
}

bool ListerEditChems(const QString& dir)
{
    LibraryCall lib(dir, listerFile());
    const auto entry = listerEntry<EditChemsEntry>(lib, LibraryEntries::kEditChems);
    if (!entry)
        return false;
    guarded(listerFile(), [&] { entry(); });
    return true;
}
