#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The schedule selector "Выбор графика доступа": a check list of zones or days. Mode 0 chooses
// the one zone of a right; modes 1 and 2 choose the zones or days intervals are copied to.
class TTZoneAccForm : public QDialog
{
    Q_OBJECT
public:
    enum Mode { ChooseZone = 0, CopyZones = 1, CopyDays = 2 };
    struct Choice
    {
        int zone = 0;
        QString name;
    };

    explicit TTZoneAccForm(Mode mode, QWidget* parent = nullptr);

    // The two lines above the list.
    void setPrompt(const QString& prompt, const QString& source);
    void addItem(int value, const QString& text, bool checked = false);
    QList<int> checkedValues() const;
    Mode mode() const { return m_mode; }

    // Mode 0: every zone of the device (made first when it has none) with the current one
    // checked. The caller shows it and reads choice() after OK.
    static std::unique_ptr<TTZoneAccForm> forZoneChoice(const QSqlDatabase& db, int deviceId,
                                                        int currentZone, QWidget* parent = nullptr);
    std::optional<Choice> choice() const;
    // The same as one call: the chosen zone, or nothing when cancelled.
    static std::optional<Choice> chooseZone(const QSqlDatabase& db, int deviceId, int currentZone,
                                            QWidget* parent = nullptr);

private:
    void itemChanged(QListWidgetItem* item);
    void setAll(bool checked);
    void updateOk();

    Mode m_mode;
    QLabel* m_lbPrompt;
    QLabel* m_lbSource;
    QListWidget* m_list;
    QPushButton* m_btSelectAll;
    QPushButton* m_btClearAll;
    QPushButton* m_btOK;
    QPushButton* m_btCancel;
    bool m_updating = false;
};
