#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

class QAction;
class Tframe0;
class ReportEngine;

// How a walk over the open frames treats one frame.
enum class FrameWalk {
    Close,   // asked; finished and destroyed when it agrees
    AskOnly, // asked only; it stays open either way
    Discard, // finished and destroyed without asking (the caller asked before)
    Skip,    // left alone
};

// The main window's services to the frames it hosts. The run's shared objects and the domain
// services are the application context's, handed to each area when it is made.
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
    // Counts the rows of a table (narrowed by column = value conditions) and writes the number
    // to status panel 4, named after the data set ("qEVENTS", "qDEV_Card1", else staff).
    virtual void ShowRecordCount(const QString& dataSetName, const QString& table,
                                 const QList<QPair<QString, QVariant>>& filter = {}) = 0;
    // Prepares and previews a report in the preview frame. The report must outlive the frame.
    virtual void ShowReportPreview(ReportEngine* report) = 0;
    // A main-menu item by its objectName ("miNewDB", "miAutoConfig", ...).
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
    // Walks the frames from the last to the first, treating each as `how` says. A frame to
    // close that refuses becomes current and ends the walk; it is returned. A frame only asked
    // that refuses goes to `askRefused`, which answers whether the walk goes on (without it the
    // walk goes on). Navigation is rebuilt once at the end.
    virtual Tframe0* closeFrames(const std::function<FrameWalk(Tframe0*)>& how,
                                 const std::function<bool(Tframe0*)>& askRefused = {}) = 0;
    // The help at that context, over the main window.
    virtual void ShowHelpContext(int /*context*/) {}
};
