/*
 * Locates the help pages and the maker's addresses, and builds the page list and word search over
 * the help folder. HelpDir falls back to the "help" folder beside the program unless SetHelpDir
 * stored a non-empty folder. HelpPages reads the contents page, takes its local links in order,
 * then adds any remaining .html files by name, reading each page's title. FindHelpPages runs over
 * that same list, stripping each page to plain lowercase text and keeping pages that contain every
 * typed word. Unreadable files read as empty text.
 */
#include "app/helpsettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>

#include "common/acsmain.h"
#include "common/apphome.h"

QUrl MakerHomePageUrl()
{
    return QUrl(AcsMain::HelpHomePage.get());
}

QUrl MakerMailUrl()
{
    return QUrl(AcsMain::HelpMail.get());
}

namespace {
// Empty means the default folder; SetHelpDir("") returns to it.
QString g_helpDir;
}

QString HelpDir()
{
    if (!g_helpDir.isEmpty())
        return g_helpDir;
    return QDir(AppHome::programDir()).filePath(QStringLiteral("help"));
}

void SetHelpDir(const QString& dir)
{
    g_helpDir = dir;
}

QString HelpPageForContext(int context)
{
    // Subsystem tags of the main window: 1 database work, 2 configurator, 3 hardware control,
    // 4 staff, 5 reports, 6 room access, 7 time sheet, 8 pass templates.
    static const char* const kPages[] = {
        kHelpContentsPage, "database.html", "configurator.html", "monitor.html", "staff.html",
        "reports.html",    "access.html",   "timesheet.html",    "passes.html",
    };
    // Negative or past-the-end tags fall back to the contents page, so an index of 9 or -1 never
    // reads outside the table.
    if (context < 0 || context >= int(std::size(kPages)))
        return QString::fromLatin1(kHelpContentsPage);
    return QString::fromLatin1(kPages[context]);
}

namespace {
QString readPage(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

QString pageTitle(const QString& html, const QString& file)
{
    // Non-greedy and dot-matches-all, so a title split across lines is found and only the first
    // title is taken.
    static const QRegularExpression re(QStringLiteral("<title>(.*?)</title>"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(html);
    const QString title = m.hasMatch() ? m.captured(1).simplified() : QString();
    // A missing or blank title, e.g. "<title> </title>", shows the file name instead.
    return title.isEmpty() ? file : title;
}

// The words a reader sees: tags dropped, the few entities the pages use decoded.
QString pageText(const QString& html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    // Tags become spaces rather than nothing, so "a<br>b" stays two words "a b" instead of "ab".
    text.replace(tags, QStringLiteral(" "));
    // &amp; is decoded last so that "&amp;lt;" yields the literal text "&lt;" rather than "<".
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "))
        .replace(QLatin1String("&laquo;"), QStringLiteral("«"))
        .replace(QLatin1String("&raquo;"), QStringLiteral("»"))
        .replace(QLatin1String("&mdash;"), QStringLiteral("—"))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text.simplified();
}
} // namespace

QList<HelpPage> HelpPages(const QString& dir)
{
    const QDir d(dir);
    const QString contents = QString::fromLatin1(kHelpContentsPage);
    // Without the contents page the folder counts as having no help at all.
    if (!QFile::exists(d.filePath(contents)))
        return {};
    QStringList order{contents};
    // The class excludes '#', ':' and '/', so scheme links and subfolder paths are skipped, while
    // href="page.html#part" still yields "page.html".
    static const QRegularExpression href(QStringLiteral("href\\s*=\\s*\"([^\"#:/]+\\.html)"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (auto it = href.globalMatch(readPage(d.filePath(contents))); it.hasNext();) {
        const QString file = it.next().captured(1);
        // Duplicate links and links to files that are not in the folder are dropped.
        if (!order.contains(file) && QFile::exists(d.filePath(file)))
            order << file;
    }
    // Pages the contents never links to follow, sorted by name.
    const QStringList all = d.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& file : all)
        if (!order.contains(file))
            order << file;

    QList<HelpPage> pages;
    for (const QString& file : order)
        pages.append({file, pageTitle(readPage(d.filePath(file)), file)});
    return pages;
}

QList<HelpPage> FindHelpPages(const QString& words, const QString& dir)
{
    static const QRegularExpression separators(QStringLiteral("[^\\w]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // Lowercased and split on runs of non-word characters, so "Пропуск, выдача!" gives "пропуск"
    // and "выдача".
    const QStringList wanted = words.toLower().split(separators, Qt::SkipEmptyParts);
    if (wanted.isEmpty())
        return {};
    QList<HelpPage> found;
    const QDir d(dir);
    for (const HelpPage& page : HelpPages(dir)) {
        // Each page file is read again here; HelpPages already read it once for its title.
        const QString text = pageText(readPage(d.filePath(page.file))).toLower();
        // Plain substring tests, so word order and position do not matter.
        const bool all = std::all_of(wanted.begin(), wanted.end(),
                                     [&](const QString& w) { return text.contains(w); });
        if (all)
            found.append(page);
    }
    return found;
}
