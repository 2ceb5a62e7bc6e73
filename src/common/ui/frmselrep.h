#pragma once

#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// "Управление отчетами": the caller clears it, adds its report names and shows it; the first
// report is selected. "На принтер" and "Просмотр" close with OK recording the choice; the caller
// reads the report's index and whether to print or to preview. One dialog serves every caller.
class TfrmSelRep : public QDialog
{
    Q_OBJECT
public:
    enum class Output { Printer, Preview };

    explicit TfrmSelRep(QWidget* parent = nullptr);
    // The one dialog of the run, made on first use.
    static TfrmSelRep& instance();

    void clear();
    void addReport(const QString& name);
    QStringList reports() const { return m_names; }

    // -1 when none is chosen.
    int reportIndex() const;
    Output output() const { return m_output; }

    // Shows the current printer's name under "Текущий принтер".
    void showPrinter();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void choose(Output output);
    void updateEnabling();

    QStringList m_names;
    QGroupBox* m_box;
    QVBoxLayout* m_list;
    QButtonGroup* m_group;
    QLabel* m_printer;
    QPushButton* m_btPrinter;
    QPushButton* m_btPreview;
    Output m_output = Output::Preview;
};
