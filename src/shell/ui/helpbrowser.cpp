/*
 * Shows the program's help pages in one shared window, with a contents tab, a search tab and a
 * page view side by side. ShowHelpContents, ShowHelpSearch and ShowHelpContext all go through
 * browser(). It checks that the contents page exists, creates the window once and places it over
 * the asking window, then brings it forward before the caller picks a tab or page. Pages opened
 * from either list go through showPage. The view's sourceChanged signal keeps the contents list
 * marking the page shown. Two more functions hand the maker's web page and mail address to the
 * desktop's handlers.
 */
#include "shell/ui/helpbrowser.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/helpsettings.h"
#include "common/messageservice.h"

namespace {
// The one shared window. Because of WA_DeleteOnClose, closing deletes it and this pointer turns
// null, so the next call builds a fresh window.
QPointer<THelpBrowser> g_browser;

// Each item keeps its page's file name under Qt::UserRole. openItem and markCurrentPage work with
// that name, never with the title.
void fillList(QListWidget* list, const QList<HelpPage>& pages)
{
    list->clear();
    for (const HelpPage& page : pages) {
        auto* item = new QListWidgetItem(page.title, list);
        item->setData(Qt::UserRole, page.file);
    }
}
} // namespace

THelpBrowser::THelpBrowser(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpBrowser"));
    setWindowTitle(QStringLiteral("Справка"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 600);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tcHelp"));

    m_contents = new QListWidget(m_tabs);
    m_contents->setObjectName(QStringLiteral("lwHelpContents"));
    m_tabs->addTab(m_contents, QStringLiteral("Содержание"));

    auto* searchPage = new QWidget(m_tabs);
    m_searchText = new QLineEdit(searchPage);
    m_searchText->setObjectName(QStringLiteral("edHelpSearch"));
    m_searchText->setPlaceholderText(QStringLiteral("Поиск по справке..."));
    auto* find = new QPushButton(QStringLiteral("Найти"), searchPage);
    find->setObjectName(QStringLiteral("btHelpSearch"));
    m_found = new QListWidget(searchPage);
    m_found->setObjectName(QStringLiteral("lwHelpFound"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchText, 1);
    searchRow->addWidget(find);
    auto* searchLayout = new QVBoxLayout(searchPage);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(m_found, 1);
    m_tabs->addTab(searchPage, QStringLiteral("Поиск"));

    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("tbHelpText"));
    // Relative links inside the pages resolve against the help folder.
    m_text->setSearchPaths({HelpDir()});
    // Links leave the help folder only through the desktop's handlers, never into this view.
    m_text->setOpenExternalLinks(true);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_text);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 650});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    // Only the contents list is filled here. The found list is refilled on each search.
    fillList(m_contents, HelpPages());

    connect(m_contents, &QListWidget::itemActivated, this, &THelpBrowser::openItem);
    // With both signals connected, a single click or the keyboard's activation each open the item.
    connect(m_contents, &QListWidget::itemClicked, this, &THelpBrowser::openItem);
    connect(m_found, &QListWidget::itemActivated, this, &THelpBrowser::openItem);
    connect(m_found, &QListWidget::itemClicked, this, &THelpBrowser::openItem);
    connect(m_searchText, &QLineEdit::returnPressed, this,
            [this] { search(m_searchText->text()); });
    connect(find, &QPushButton::clicked, this, [this] { search(m_searchText->text()); });
    // The contents list marks the page shown, however it was reached (F1, a link, the list).
    connect(m_text, &QTextBrowser::sourceChanged, this, &THelpBrowser::markCurrentPage);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

void THelpBrowser::markCurrentPage()
{
    // Rows are matched by bare file name. If the page reached is not in the contents, for example
    // through a link, the selection is cleared below.
    const QString page = currentPage();
    for (int i = 0; i < m_contents->count(); ++i) {
        if (m_contents->item(i)->data(Qt::UserRole).toString() == page) {
            m_contents->setCurrentRow(i);
            m_contents->scrollToItem(m_contents->item(i));
            return;
        }
    }
    m_contents->setCurrentRow(-1);
}

void THelpBrowser::placeOver(QWidget* owner)
{
    // Over the middle of the window that asked, never over its menus at the screen's corner.
    QRect area;
    if (owner && owner->window()->isVisible())
        area = owner->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    // The window is capped at 80% of the screen under the area's centre. For example, a 1920x1080
    // available area gives a 1536x864 cap, so the default 900x600 stays as it is.
    if (QScreen* screen = QGuiApplication::screenAt(area.center())) {
        // Never larger than most of the screen.
        const QSize most = screen->availableGeometry().size() * 0.8;
        resize(size().boundedTo(most));
    }
    QRect r(QPoint(0, 0), size());
    r.moveCenter(area.center());
    if (QScreen* screen = QGuiApplication::screenAt(area.center())) {
        const QRect avail = screen->availableGeometry();
        // qMax keeps the upper bound at least the left edge, so qBound always gets a valid range.
        // Example: avail 0..1919, width 900, centred left -100 gives 0. A window wider than the
        // screen pins to the left edge.
        r.moveLeft(qBound(avail.left(), r.left(), qMax(avail.left(), avail.right() - r.width())));
        r.moveTop(qBound(avail.top(), r.top(), qMax(avail.top(), avail.bottom() - r.height())));
    }
    move(r.topLeft());
}

void THelpBrowser::showPage(const QString& file)
{
    const QDir dir(HelpDir());
    QString page = file;
    // Only a bare file name that exists in the help folder is shown. An empty name, a name with a
    // slash, or a missing file falls back to the contents page, so a context with no page still
    // shows something.
    if (page.isEmpty() || page.contains(QLatin1Char('/')) || !QFile::exists(dir.filePath(page)))
        page = QString::fromLatin1(kHelpContentsPage);
    m_text->setSource(QUrl::fromLocalFile(dir.filePath(page)));
    markCurrentPage();
}

void THelpBrowser::showContents()
{
    m_tabs->setCurrentIndex(0);
    showPage(QString::fromLatin1(kHelpContentsPage));
}

void THelpBrowser::showSearch()
{
    m_tabs->setCurrentIndex(1);
    // The contents page is loaded only when nothing has been shown yet; a page already open is
    // kept.
    if (m_text->source().isEmpty())
        showPage(QString::fromLatin1(kHelpContentsPage));
    m_searchText->setFocus();
    m_searchText->selectAll();
}

void THelpBrowser::search(const QString& words)
{
    m_tabs->setCurrentIndex(1);
    // The text is set only when it differs, so a search started from the field itself leaves its
    // text untouched.
    if (m_searchText->text() != words)
        m_searchText->setText(words);
    fillList(m_found, FindHelpPages(words));
    if (m_found->count() > 0)
        m_found->setCurrentRow(0);
}

QString THelpBrowser::currentPage() const
{
    // Returns an empty string while no source is set.
    return QFileInfo(m_text->source().toLocalFile()).fileName();
}

void THelpBrowser::openItem(QListWidgetItem* item)
{
    if (item)
        showPage(item->data(Qt::UserRole).toString());
}

namespace {
THelpBrowser* browser(QWidget* parent)
{
    // This check runs on every call, before any window exists. Without the contents page the
    // operator is told and nullptr comes back, so each caller checks for null.
    if (!QFile::exists(QDir(HelpDir()).filePath(QString::fromLatin1(kHelpContentsPage)))) {
        Msg::information(QStringLiteral("Файл справки не найден"));
        return nullptr;
    }
    if (!g_browser) {
        g_browser = new THelpBrowser(parent);
        // The window is placed only when first created; later calls leave it where the operator
        // moved it.
        g_browser->placeOver(parent);
    }
    g_browser->show();
    g_browser->raise();
    g_browser->activateWindow();
    return g_browser;
}
} // namespace

THelpBrowser* ShowHelpContents(QWidget* parent)
{
    THelpBrowser* b = browser(parent);
    if (b)
        b->showContents();
    return b;
}

THelpBrowser* ShowHelpSearch(QWidget* parent)
{
    THelpBrowser* b = browser(parent);
    if (b)
        b->showSearch();
    return b;
}

THelpBrowser* ShowHelpContext(int context, QWidget* parent)
{
    THelpBrowser* b = browser(parent);
    if (b)
        b->showPage(HelpPageForContext(context));
    return b;
}

bool OpenMakerHomePage()
{
    const QUrl url = MakerHomePageUrl();
    // An empty URL returns false without any message.
    if (url.isEmpty())
        return false;
    if (QDesktopServices::openUrl(url))
        return true;
    Msg::error(QStringLiteral("Не найден браузер, чтобы открыть страницу ") +
               url.toDisplayString());
    return false;
}

bool OpenMakerMail()
{
    const QUrl url = MakerMailUrl();
    if (url.isEmpty())
        return false;
    if (QDesktopServices::openUrl(url))
        return true;
    // For a mailto URL, path() is the address without the scheme.
    Msg::error(QStringLiteral("Не найдена почтовая программа, чтобы написать по адресу ") +
               url.path());
    return false;
}
