#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QMenu;
class Tframe0;

// The browsing history of the open frames, oldest first, with the current entry. It keeps the
// order and the current index; the main window activates and destroys the frames.
class FrameHistory
{
public:
    int count() const { return int(m_frames.size()); }
    bool isEmpty() const { return m_frames.isEmpty(); }
    Tframe0* at(int index) const;
    int current() const { return m_current; }
    Tframe0* currentFrame() const { return at(m_current); }
    void setCurrent(int index) { m_current = index; }
    int indexOf(const Tframe0* frame) const;         // -1: not in the history
    int indexOfName(const QString& frameName) const; // case-insensitive
    QList<Tframe0*> frames() const;

    // A new frame goes right after the current entry and becomes current.
    void insertAfterCurrent(const QString& frameName, Tframe0* frame);
    // An open frame moves to just after the current entry and becomes current.
    void moveAfterCurrent(int index);
    // Takes the frame out; the current index follows the entries that move.
    void remove(const Tframe0* frame);
    // The current index is kept within the history.
    void clampCurrent();

    // The back and forward menus (nearest first) and the history box (newest first).
    void fill(QMenu* prior, QMenu* next, QComboBox* box) const;

private:
    QList<QPair<QString, Tframe0*>> m_frames;
    int m_current = -1;
};
