#pragma once

#include <QDialog>
#include <QList>

#include <QSqlDatabase>
#include <memory>

#include "events/filtertext.h"
#include "events/savedselections.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class IFilterTarget;
class FilterExpr;
struct FilterField;

// "Выборка": the selection builder. Condition rows (field, operator, one or two typed value
// editors) become a filter text, which is set on the data set it was prepared with.
class TfrmFILT : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmFILT(QWidget* parent = nullptr);

    // Prepares the dialog for a data set; the rows stay while it is the same data set.
    void Prepare(IFilterTarget& target);
    // Where the operator's named selections of this kind are kept; without it the saving and
    // opening buttons stay hidden.
    void setSelectionStore(const QSqlDatabase& db, const QString& op, SavedSelections::Kind kind);

    // The commands of the buttons (each catches its errors).
    void AddCondition(); // "Добавить": a row for the field chosen in "Условие"
    void DeleteCondition();
    void ClearConditions();
    void ApplyFilter();
    void ToggleFilter();
    void SaveSelection(); // "Сохранить выборку…": the present selection under a name
    void OpenSelection(); // "Открыть выборку…": applies a saved one (or deletes one)
    // Applies the selection saved under the name; false (with the message) when its text no
    // longer reads against the data set's fields, which then keeps its filter.
    bool applySaved(const QString& name);

    int rowCount() const { return m_rows.size(); }
    QWidget* row(int i) const { return m_rows.value(i).widget; }
    QList<FilterCondition> conditions() const;

    static constexpr int RowHeight = 23;

private:
    struct Row
    {
        QWidget* widget = nullptr;
        FilterCondition condition;
        int type = 0;
        QLabel* caption = nullptr;
        QComboBox* op = nullptr;
        QWidget* editor1 = nullptr;
        QWidget* editor2 = nullptr;
    };
    QWidget* makeEditor(int type, const QString& field, QWidget* parent);
    static QString editorText(QWidget* editor);
    static void setEditorText(QWidget* editor, int type, const QString& text);
    // A row for the field, current and in view.
    void addRow(const FilterField& field);
    // The rows of a parsed text; false when it is not one the rows can show.
    bool showConditions(const FilterExpr& expr);
    void setCurrent(int index);
    void showState();

    IFilterTarget* m_target = nullptr;
    QString m_dataSet;
    QList<Row> m_rows;
    int m_current = -1;
    int m_counter = 0;
    QComboBox* m_cbField;
    QPushButton *m_btAdd, *m_btDel, *m_btClear, *m_btApply, *m_btOnOff;
    QTabWidget* m_tabs;
    QScrollArea* m_scroll;
    QWidget* m_rowsBox;
    QVBoxLayout* m_rowsLayout;
    QPlainTextEdit* m_meSQL;
    QPushButton *m_btSaveSel, *m_btOpenSel;
    std::unique_ptr<SavedSelections> m_store;
    QString m_operator;
    SavedSelections::Kind m_kind = SavedSelections::Kind::Journal;
};
