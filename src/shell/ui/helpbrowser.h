#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QTextBrowser;

// The help window: the pages of the help folder beside the program, with a contents list and a
// search over their text. One window serves the whole program; asking for help again brings it
// forward on the page asked for.
class THelpBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit THelpBrowser(QWidget* parent = nullptr);

    // Opens a page of the help folder (file name); a missing page opens the contents.
    void showPage(const QString& file);
    void showContents();
    // Switches to the search tab with the focus in the search field.
    void showSearch();
    // Lists the pages containing the words, as if typed and searched for.
    void search(const QString& words);
    // The page shown (file name).
    QString currentPage() const;
    // Puts the window over the middle of the owner's window (or of the screen).
    void placeOver(QWidget* owner);

private:
    void openItem(QListWidgetItem* item);
    void markCurrentPage();

    QTabWidget* m_tabs;
    QListWidget* m_contents;
    QLineEdit* m_searchText;
    QListWidget* m_found;
    QTextBrowser* m_text;
};

// "Вызов справки", "Поиск по справке..." and context help (F1). The context is a subsystem tag
// (1..8) that opens its page; 0 opens the contents. Without the help folder the message
// "Файл справки не найден" is shown and nullptr returned; otherwise the window, shown.
THelpBrowser* ShowHelpContents(QWidget* parent = nullptr);
THelpBrowser* ShowHelpSearch(QWidget* parent = nullptr);
THelpBrowser* ShowHelpContext(int context, QWidget* parent = nullptr);

// "Домашняя страница Arvena" and "Отправить письмо в Arvena": the maker's page and a new mail
// to the maker, with the desktop's default handlers. false when no handler took it.
bool OpenMakerHomePage();
bool OpenMakerMail();
