#pragma once

#include <QDialog>
#include <QList>

#include "staff/passrepository.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class AppContext;
class TfrmCalend;
class TfrmNewCards1;

// "Выдать пропуск": a new pass typed or read at the desk reader, or an existing pass (another
// person's or a free one) given to the person. Made once and reused.
class TfrmNewCards : public QDialog
{
    Q_OBJECT
public:
    TfrmNewCards(AppContext& context, TfrmCalend& calendar, TfrmNewCards1& mismatch,
                 QWidget* parent = nullptr);

    // Prepares the dialog for the person and shows it modally; true when a pass was issued or
    // given to him (issuedCardId() names it).
    bool issueFor(int staffId);
    int issuedCardId() const { return m_issuedCardId; }

    // Prepares the pages for the person without showing the dialog.
    void prepare(int staffId);
    // OK and the desk reader's "Старт".
    void btOKClick();
    void btStartClick();
    // The second page positioned on that pass; false when it is not listed there.
    bool locateExisting(int cardId);

private:
    void fillExisting();
    void issueNew();
    void assignExisting();
    int currentExistingCard() const;
    void titleClick(int column);
    void searchEdited(const QString& text);
    // "Изменить права пропуска" leaves the passes to the synchronisation: its transfer of the
    // person is offered while the link is up.
    void offerTransfer(int staffId);

    AppContext& m_ctx;
    TfrmCalend& m_calendar;
    TfrmNewCards1& m_mismatch;
    int m_staffId = 0;
    int m_issuedCardId = 0;
    bool m_offerTransfer = false;
    int m_searchColumn = -1;

    QTabWidget* m_pages;
    QLineEdit* m_edCardNo;
    QLineEdit* m_edCardFam;
    QLineEdit* m_edDate0;
    QLineEdit* m_edDate1;
    QPushButton* m_btStart;
    QLabel* m_lbPort;
    QProgressBar* m_pbRead;
    QCheckBox* m_cbFree;
    QTableView* m_dgCards;
    QStandardItemModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QLabel* m_lbSearch;
    QLineEdit* m_edSearch;
    QPushButton* m_btOK;
};
