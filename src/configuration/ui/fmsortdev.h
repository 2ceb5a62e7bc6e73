#pragma once

#include <QDialog>
#include <QString>

class QListWidget;

// "Список контроллеров": the order of the configurator's device list. The three keys are listed
// in the current order, checked when they are in it; a key is checked with a click on its box or
// the space bar, and moved by dragging it onto another or with Ctrl+Up / Ctrl+Down.
class TfmSortDev : public QDialog
{
    Q_OBJECT
public:
    // sortDev: the current key list ("d.CODEInt,NAMETYPE"; empty: none).
    explicit TfmSortDev(const QString& sortDev, QWidget* parent = nullptr);

    // The checked keys in list order, joined with ","; empty when none is checked.
    QString order() const;
    // Moves the current key up (-1) or down (+1).
    void moveCurrent(int by);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* m_keys;
};
