// A stand-in for the Timesheet and Lister libraries: exports the same entries and appends what
// each call received to the file named by ACS_TESTLIB_RECORD, one line per call. ACS_TESTLIB_RESULT
// "0" makes the entries answer false. Plain C I/O only: no Qt, so that nothing keeps the library
// mapped after the console unloads it.
//
// TESTLIB_TIMESHEET / TESTLIB_LISTER choose the entries; with neither the library exports none.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "common/libraryentries.h"

#if defined(TESTLIB_TIMESHEET) || defined(TESTLIB_LISTER)
namespace {
FILE* openRecord()
{
    const char* path = std::getenv("ACS_TESTLIB_RECORD");
    return path && *path ? std::fopen(path, "a") : nullptr;
}

// Defined here, so its code leaves with the library.
class LibraryFault : public std::runtime_error
{
public:
    LibraryFault() : std::runtime_error("Сбой в модуле") {}
};

bool result()
{
    const char* r = std::getenv("ACS_TESTLIB_RESULT");
    if (r && std::strcmp(r, "throw") == 0)
        throw LibraryFault();
    if (r && std::strcmp(r, "throwint") == 0)
        throw 42;
    return !(r && std::strcmp(r, "0") == 0);
}
} // namespace
#endif

extern "C" {

#ifdef TESTLIB_TIMESHEET
bool CrTimesheet(void* appWindow, int top, int left, int width, int height, void* icon)
{
    if (FILE* f = openRecord()) {
        std::fprintf(f, "CrTimesheet %p %d %d %d %d %p\n", appWindow, top, left, width, height,
                     icon);
        std::fclose(f);
    }
    return result();
}
#endif

#ifdef TESTLIB_LISTER
bool OpenList(const char* listCodeUtf8)
{
    if (FILE* f = openRecord()) {
        std::fprintf(f, "OpenList %s\n", listCodeUtf8 ? listCodeUtf8 : "(null)");
        std::fclose(f);
    }
    return result();
}

bool EditList(int* head, bool systemMode)
{
    if (FILE* f = openRecord()) {
        std::fprintf(f, "EditList %d %d\n", head ? *head : -1, systemMode ? 1 : 0);
        std::fclose(f);
    }
    return result();
}

// Records the slot's value and leaves the slot at value * 2 + 1, so a caller can see both ways.
bool EditFields(int* object)
{
    if (FILE* f = openRecord()) {
        std::fprintf(f, "EditFields %d\n", object ? *object : -1);
        std::fclose(f);
    }
    if (object)
        *object = *object * 2 + 1;
    return result();
}

bool EditACCS()
{
    if (FILE* f = openRecord()) {
        std::fprintf(f, "EditACCS\n");
        std::fclose(f);
    }
    return result();
}

void EditChems()
{
    if (FILE* f = openRecord()) {
        std::fprintf(f, "EditChems\n");
        std::fclose(f);
    }
    result();
}
#endif

#if !defined(TESTLIB_TIMESHEET) && !defined(TESTLIB_LISTER)
// Something to export, so the library loads but has none of the entries.
ACS_LIBRARY_ENTRY int TestLibraryWithoutEntries()
{
    return 0;
}
#endif

} // extern "C"
