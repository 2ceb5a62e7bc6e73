#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Where the help pages are and the maker's addresses shown in the help menu and the about box.
// The addresses are deployment values in ACSMAIN.INI of the program home:
//   [HELP] HomePage  the maker's web page, none by default
//   [HELP] Mail      the maker's mail address, none by default
// They are handed to the desktop's default handlers, so only http/https pages and mailto
// addresses are taken; anything else counts as none. An empty URL: nothing to offer.
QUrl MakerHomePageUrl();
QUrl MakerMailUrl();

// The help pages: the folder "help" beside the program, unless another folder is set (an
// installation that keeps them elsewhere; tests). An empty folder restores the default.
QString HelpDir();
void SetHelpDir(const QString& dir);
// The page of a subsystem tag (1..8); 0 and any unknown tag give the contents page. File names
// relative to HelpDir().
QString HelpPageForContext(int context);
inline constexpr const char* kHelpContentsPage = "index.html";

// One help page: its file name in the help folder and its title.
struct HelpPage
{
    QString file;
    QString title;
};

// The pages of the help folder in contents order: the contents page, then the pages in the order
// it links to them, then any others by file name. Empty when the folder has no contents page.
QList<HelpPage> HelpPages(const QString& dir = HelpDir());
// The pages whose text contains every word typed (ignoring case; a word matches inside longer
// words, so "пропуск" finds "пропуска"), in contents order. No words, no pages.
QList<HelpPage> FindHelpPages(const QString& words, const QString& dir = HelpDir());
