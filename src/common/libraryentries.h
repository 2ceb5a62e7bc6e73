#pragma once

// The binary interface between the console and its two libraries, Timesheet and Lister. Both
// sides include this header: the console resolves the entries by these names and calls them
// through these pointer types; each library defines the entries it exports with exactly these
// signatures. Only plain values cross the boundary (pointers the caller owns, integers, UTF-8
// text); nothing is kept between two calls, and the console unloads a library after each call.

#if defined(__GNUC__)
#define ACS_LIBRARY_ENTRY __attribute__((visibility("default")))
#else
#define ACS_LIBRARY_ENTRY
#endif

extern "C" {

// Timesheet. appWindow is the console's main window (QWidget*), used as the parent of the
// library's modal window; top, left, width and height are the main window's placement; icon is
// the application icon (const QIcon*). True when the window was closed with the OK result.
typedef bool (*CrTimesheetEntry)(void* appWindow, int top, int left, int width, int height,
                                 void* icon);

// Lister.
// The list editor on the list head with that code (UTF-8); true when closed with "Закрыть".
typedef bool (*OpenListEntry)(const char* listCodeUtf8);
// The list editor on the head *head; *head holds the head that was open when it closed.
typedef bool (*EditListEntry)(int* head, bool systemMode);
// The additional-field editor; *object holds the last object chosen when it closed.
typedef bool (*EditFieldsEntry)(int* object);
// The operator access-type editor.
typedef bool (*EditACCSEntry)();
// The work-schedule editor.
typedef void (*EditChemsEntry)();

ACS_LIBRARY_ENTRY bool CrTimesheet(void* appWindow, int top, int left, int width, int height,
                                   void* icon);
ACS_LIBRARY_ENTRY bool OpenList(const char* listCodeUtf8);
ACS_LIBRARY_ENTRY bool EditList(int* head, bool systemMode);
ACS_LIBRARY_ENTRY bool EditFields(int* object);
ACS_LIBRARY_ENTRY bool EditACCS();
ACS_LIBRARY_ENTRY void EditChems();

} // extern "C"

namespace LibraryEntries {
// File names in the program directory.
inline constexpr const char* kTimesheetFile = "libTimesheet.so";
inline constexpr const char* kListerFile = "libLister.so";

// Entry names, as exported.
inline constexpr const char* kCrTimesheet = "CrTimesheet";
inline constexpr const char* kOpenList = "OpenList";
inline constexpr const char* kEditList = "EditList";
inline constexpr const char* kEditFields = "EditFields";
inline constexpr const char* kEditACCS = "EditACCS";
inline constexpr const char* kEditChems = "EditChems";
} // namespace LibraryEntries
