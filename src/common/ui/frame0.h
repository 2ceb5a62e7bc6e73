#pragma once

#include <QFrame>

class QLabel;
class IFrameHost;

// The base of every work area the main window hosts: a navy title bar on top and the life-cycle
// operations the main window calls. A frame lives from its first opening until it is closed.
class Tframe0 : public QFrame
{
    Q_OBJECT
public:
    explicit Tframe0(QWidget* parent = nullptr);

    // The subsystem tag (1..8; the pass-template frame carries 7, the preview 154).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int helpContext() const { return m_helpContext; }
    void setHelpContext(int context) { m_helpContext = context; }

    QString title() const;
    void setTitle(const QString& text);
    QWidget* titleBar() const { return m_pnlTittle; }
    // Where a derived frame puts its content (below the title bar).
    QWidget* body() const { return m_body; }
    bool isActive() const { return m_active; }

    // The main window hosting the frame; null when the frame stands alone (tests).
    IFrameHost* host() const { return m_host; }
    void setHost(IFrameHost* host) { m_host = host; }

    // Called once right after creation.
    virtual void FrameInit();
    // Called whenever the frame becomes the visible one.
    virtual void FrameActivate();
    // Asked before another frame comes in front of it: false keeps it in front (the operator
    // chose to stay with unsaved work).
    virtual bool FrameCanLeave();
    // Called when another frame comes in front of it, and before it is closed.
    virtual void FrameDeactivate();
    // Asked before the frame is closed.
    virtual bool FrameCanClose();
    // Called after FrameCanClose agreed, before destruction.
    virtual void FrameDone();
    // Called on every open frame when the driver connection is made or lost.
    virtual void DriverLinkChanged(bool connected);

Q_SIGNALS:
    // The frame came in front (FrameActivate) or left it (FrameDeactivate).
    void activeChanged(bool active);

private:
    QWidget* m_pnlTittle;
    QLabel* m_lblTittle;
    QWidget* m_body;
    IFrameHost* m_host = nullptr;
    int m_tag = 0;
    int m_helpContext = 0;
    bool m_active = false;
};
