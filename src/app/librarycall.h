#pragma once

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>
#include <stdexcept>

// Raised when the time-sheet library cannot be loaded or lacks its entry; the application's
// exception handler shows its text.
class LibraryLoadError : public std::runtime_error
{
public:
    explicit LibraryLoadError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One library loaded for one call. The library is loaded only by its absolute path inside the
// given directory, never through the loader's search path (LD_LIBRARY_PATH, the cache, the
// current directory): a library picked up from there could be anyone's. A relative directory,
// a file name with a directory part or a file that does not exist is refused before the loader
// sees it. The library is unloaded when this object goes, also when the call throws.
class LibraryCall
{
public:
    // dir empty: the program directory.
    LibraryCall(const QString& dir, const QString& fileName);
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

    // The absolute path that would be loaded; empty when the directory or name is refused.
    const QString& path() const { return m_path; }
    bool load();
    // nullptr when missing; errorString() then tells why.
    QFunctionPointer resolve(const char* entry);
    bool isLoaded() const { return m_library.isLoaded(); }
    QString errorString() const;
    void unload();

private:
    QString m_path;
    QString m_error; // our own or the loader's text; empty: QLibrary's
    QLibrary m_library;
};

// The time-sheet library's modal window over the console. Loads libTimesheet.so from dir (empty:
// the program directory), calls CrTimesheet and unloads it. Throws LibraryLoadError with
// "У вас не установлен модуль табельного учета" when the library is not there or does not load,
// and with the loader's text (naming the entry) when the entry is missing. Returns the entry's
// result. An exception out of the entry comes out as one of ours with the same text (the
// library is gone by the time it is caught). After every entry call, also one that throws, the
// process's ACSMAIN.INI is read again (the library may have written it).
bool RunTimesheet(const QString& dir, void* appWindow, int top, int left, int width, int height,
                  void* icon);

// The Lister entries the console calls. Each loads libLister.so from dir (empty: the program
// directory), calls the entry and unloads the library. A missing library or entry yields false
// without a message; an exception out of the entry comes out as for RunTimesheet.
bool ListerOpenList(const QString& listCode, const QString& dir = {});
// object is the console's slot of the last chosen object; the editor updates it.
bool ListerEditFields(int& object, const QString& dir = {});
// true when the editor was run.
bool ListerEditChems(const QString& dir = {});
