#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>

#include "common/ui/frame0.h"
#include "configuration/devicelist.h"
#include "configuration/devicesettings.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QTableView;
class QToolButton;
class QWidget;
class AppContext;

// The configurator (tag 2): the devices the driver found, their properties sent to the
// controllers, the two switches, auto-configuration, deleting absent devices, the list's order.
// The work is the logic's (AutoConfig, DeviceSettings, TDMF::DeleteDevice); the area collects
// what the operator set and shows the outcome.
class TfrConfigWin : public Tframe0
{
    Q_OBJECT
public:
    explicit TfrConfigWin(AppContext& context, QWidget* parent = nullptr);
    ~TfrConfigWin() override;

    void FrameInit() override;
    void FrameActivate() override;
    bool FrameCanLeave() override;
    void FrameDeactivate() override;
    bool FrameCanClose() override;

    // The commands of the buttons (each catches its errors and shows them).
    void btAutoConfigClick(); // asks first
    void MakeAutoConfig();
    void SaveDev();
    void btCancelChangeClick();
    void DeleteDev();
    void AntiPassBtnClick();
    void TimZonBtnClick();
    // The order dialog (the grid's right button, or Ctrl+S on the grid).
    void openSortDialog();
    // A click on a column title: NAME, CODE and the type sort by that key alone.
    void dgDevicesTitleClick(int column);

    int currentDeviceId() const { return m_currentId; }
    bool paramsChanged() const { return m_paramsChanged; }
    bool descChanged() const { return m_descChanged; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the list again and selects the device (the first row when it is not there).
    // false when the list cannot be read (the message is shown).
    bool openList(int selectDeviceId = 0);
    void fillGrid();
    int rowOfDevice(int deviceId) const;
    const DeviceListRow* currentRow() const;
    void selectRow(int row);
    void rowChanged(int row);
    // quDevConfigAfterScroll: the row into the controls, without marking changes.
    void loadControls();
    void clearControls();
    void UpdatePicture();
    void updateSwitchEnabling();
    DeviceEdit editFromControls() const;
    void edChange();
    void ChangeDevProp();
    void clearMarks();
    // Asks about pending changes: Yes saves, No discards. false when the save failed.
    bool askSavePending();
    bool driverReady(bool quietWhenAway = false);
    void setWorking(bool working);
    void toggleSwitch(DeviceSettings::Switch which);

    AppContext& m_ctx;
    QTableView* m_dgDevices;
    QStandardItemModel* m_model;
    QGroupBox* m_gbProperties;
    QLineEdit* m_edName;
    QSpinBox* m_seTimeUnblock;
    QSpinBox* m_seTimeOpen;
    QToolButton* m_sbRegist;
    QPushButton* m_btSendParam;
    QPushButton* m_btCancelChange;
    QGroupBox* m_rgImpulsState;
    QRadioButton* m_rbStatic;
    QRadioButton* m_rbImpuls;
    QButtonGroup* m_impulsGroup;
    QGroupBox* m_paZamok;
    QToolButton *m_sbSoundON, *m_sbSoundOFF, *m_sbDUButton, *m_sbDUSwitch, *m_sbInputZam,
        *m_sbOutputZam;
    QGroupBox* m_paTurniket;
    QToolButton *m_sbOrient, *m_sbDUFront, *m_sbDUBehind, *m_sbReader1, *m_sbReader2;
    QWidget* m_paRight;
    QPushButton* m_btAutoConfig;
    QPushButton* m_btDelDev;
    QPushButton* m_BitBtn2;
    QPushButton* m_BitBtn1;

    QList<DeviceListRow> m_rows;
    QList<DeviceTypeRow> m_types; // read again before each list
    ReaderItems m_readers;
    int m_currentId = 0;
    bool m_paramsChanged = false;
    bool m_descChanged = false;
    bool m_loading = false; // controls are being set from a row
    bool m_working = false; // a command of this area runs (the driver may be waiting)
    int m_enteredOpen = 15, m_enteredUnblock = 2;
};
