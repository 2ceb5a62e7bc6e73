#pragma once

#include <QDate>
#include <QString>

class QAbstractItemModel;
class QAction;
class QMenu;
class Tframe0;
class ReportEngine;
class AppSettings;
class StartupState;
class TdmSCD77;
class TDMF;

// The main window's services to the frames it hosts.
class IFrameHost
{
public:
    virtual ~IFrameHost() = default;

    // Opens the registered frame of that name or brings the open one forward.
    virtual Tframe0* ShowFrame(const QString& frameName) = 0;
    // Opens a subsystem by its side-button tag, rights first.
    virtual void openSubsystem(int tag) = 0;

    virtual void BusyOn() = 0;
    virtual void BusyOff() = 0;
    // Disables (and enables again) the side panel, the tool bars and navigation while a frame
    // runs a step that must not be interrupted by opening another work area.
    virtual void setShellEnabled(bool enabled) = 0;
    virtual void setStatusText(int panel, const QString& text) = 0; // panels 1..4
    // Writes the record count of a model to status panel 4; the model's objectName says what
    // is counted ("qEVENTS", "qDEV_Card1", anything else counts staff).
    virtual void ShowRecordCount(QAbstractItemModel* model) = 0;
    virtual void OpenStaffAt(int staffId) = 0;
    // "IN_CARD"/"OUT_CARD" of the first (last) working-time pass of the day; empty when none.
    virtual QString PassCodeOfDay(int staffId, const QDate& date, bool last) = 0;
    // Prepares and previews a report in the preview frame. The report must outlive the frame.
    virtual void ShowReportPreview(ReportEngine* report) = 0;
    // A main-menu item by its objectName ("miNewDB", "miAutoConfig", ...) for a frame to bind.
    virtual QAction* menuAction(const QString& objectName) const = 0;
    virtual void ConnectOrNot(bool connected) = 0;
    virtual void BeOrNotBD(bool available) = 0;

    // The history of open frames.
    virtual int frameCount() const = 0;
    virtual Tframe0* frameAt(int index) const = 0;
    virtual int currentFrameIndex() const = 0;
    // Deactivates the current frame and makes the frame at index current and active.
    virtual void activateFrameAt(int index) = 0;
    // FrameDone, removal from the history and destruction, without asking (the caller asked);
    // the current index follows the entries that move.
    virtual void destroyFrame(Tframe0* frame) = 0;
    virtual void UpdateNavigation() = 0;

    // The run's shared objects.
    virtual AppSettings& settings() = 0;
    virtual StartupState& state() = 0;
    virtual TdmSCD77& dm() = 0;
    // The controller synchronisation, on the main database.
    virtual TDMF& dmf() = 0;
};
