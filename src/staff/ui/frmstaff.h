#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSize>
#include <QSqlDatabase>
#include <QVariantList>

#include "app/ui/areadescriptor.h"
#include "common/ui/frame0.h"
#include "staff/addfields.h"
#include "staff/stafflookups.h"
#include "staff/staffrepository.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSortFilterProxyModel;
class QSplitter;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolBar;
class AppContext;
class TAddFldEdit;
class StaffPhotoPanel;

// "Персонал" (tag 4): the staff list and the register card of the current person with his
// photograph and user-defined fields. The work is the logic's (StaffListQuery, StaffRepository,
// AddFields); the area shows the list and collects what the operator typed.
class TfrmStaff : public Tframe0
{
    Q_OBJECT
public:
    enum class EditState { Browse, Edit, Insert };

    explicit TfrmStaff(AppContext& context, QWidget* parent = nullptr);
    ~TfrmStaff() override;

    void FrameInit() override;
    void FrameActivate() override;
    bool FrameCanLeave() override;
    void FrameDeactivate() override;
    bool FrameCanClose() override;

    // Moves the list to the person; false when he is not listed.
    bool LocateStaff(int staffId);
    int currentStaffId() const;
    AppContext& context() const { return m_ctx; }
    EditState editState() const { return m_state; }

    // The commands (each catches its errors and shows them).
    void actAddExecute();
    void actEditExecute();
    void actDeleteExecute();
    void actShowAddExecute();
    void actFindExecute();
    void actSortExecute(bool descending);
    void actExportExecute();
    void DataSetRefresh1Execute();
    void actPostExecute();
    void actCancelExecute();
    void loadPhoto();
    void pastePhoto();
    void deletePhoto();

    // The list narrowed by a selection (see StaffListFilter::condition); an empty condition
    // shows everybody. "Применен фильтр" and `note` are shown under the list while one is on;
    // `canToggle`: a selection is there to be switched on and off ("Применить выборку").
    void setSelection(const QString& condition, const QVariantList& params, const QString& note,
                      bool canToggle);
    bool selectionOn() const { return !m_selection.isEmpty(); }
    // The department of the current row, for the selection by department.
    QString currentDepart() const;
    QSqlDatabase database() const;

    // [FORMS] STAFF1 "card height,photo width,left width"; a value that does not read as three
    // positive numbers gives the defaults: half the area's height and a third of its width.
    struct PanelSizes
    {
        int cardHeight = 0, photoWidth = 0, leftWidth = 0;
    };
    static PanelSizes readPanelSizes(const QString& text, const QSize& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* action(const char* name, const QString& text, const QString& hint);
    void buildCard(QWidget* page);
    void buildAddFields();
    // Reopens the look-up lists; the empty ones are reported.
    void openLookups(bool report);
    // Reads the list again and moves to the person (the first row when he is gone).
    void openList(int staffId);
    void rowChanged();
    void showCard(bool show);
    void loadCard();
    void clearCard();
    void setPhoto(const QByteArray& photo);
    // The card holds a record (stored or being added) whose picture may change.
    bool photoEditable() const;
    // A new picture (or none) for the record, which goes into edit.
    void replacePhoto(const QByteArray& photo);
    void setState(EditState state);
    void markEdited();
    void updateActions();
    // Publishes the list, the selection and the current person on the context.
    void publish();
    // The commands other areas offer on the list.
    static bool offered(ActionSlot slot);
    bool enabledOffer(ActionSlot slot) const;
    void runOffered(ActionSlot slot);
    StaffRecord recordFromCard() const;
    // Asks about unsaved changes; true when the area may be left (the changes are dropped).
    bool askLeave();
    void openListEditor(int which);
    void loadPanelSizes();
    void applyPanelSizes();
    void storePanelSizes();

    AppContext& m_ctx;
    EditState m_state = EditState::Browse;
    bool m_loading = false;
    StaffRecord m_record;
    QSet<int> m_invalid;
    std::unique_ptr<AddFields> m_addFields;
    QList<TAddFldEdit*> m_addEdits;
    QList<LookupItem> m_departs, m_ocupates, m_chems;

    QToolBar* m_toolBar;
    QAction *m_actAdd, *m_actEdit, *m_actDelete, *m_actShowAdd, *m_actFind, *m_actFilt,
        *m_actMakeFilt, *m_actFiltDepart, *m_actSortAZ, *m_actSortZA, *m_actPrint, *m_actExport,
        *m_DataSetRefresh1, *m_actWorkTime, *m_actPost, *m_actCancel;
    QSplitter* m_splitter;
    QSplitter* m_spCard;
    StaffPhotoPanel* m_pnPhoto;
    QString m_panelText;
    QString m_selection;
    QVariantList m_selectionParams;
    bool m_selectionToggle = false;
    QLabel* m_lbFilter;
    bool m_panelSizesApplied = false;
    QTableView* m_dgStaff;
    QStandardItemModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QTabWidget* m_pcStaff;
    QLineEdit *m_edTabNo, *m_edLastName, *m_edFirstName, *m_edPatronomic;
    QComboBox *m_cbDepart, *m_cbOcupate, *m_cbChem;
    QPushButton *m_btDepart, *m_btOcupate, *m_btChem;
    QDateEdit* m_edDateChem;
    QPushButton *m_btPost, *m_btCancel;
    QScrollArea* m_sbAddFields;
    QWidget* m_pnAddFields;
};
