#pragma once

class QWidget;
class MonitorCore;
class TfrmLog;

// The protocol of a card's ban in the whole system: the ban runs inside the log window's modal
// loop, so the window shows its lines as they come, and stays as a report to read.
class CardBanProtocol
{
public:
    CardBanProtocol(MonitorCore& core, QWidget* parent);

    // The ban of the card on every controller; the frame's host shows it busy meanwhile.
    void show(int cardId);

private:
    MonitorCore& m_core;
    QWidget* m_parent;
    TfrmLog* m_window = nullptr; // the parent's child, kept between bans
};
