/*
 * Keeps the ordered list of open frames, each with its name, and a current index into that list;
 * the main window drives it. Inserts and moves place a frame right after the current entry, and
 * remove adjusts the current index as entries shift. fill rebuilds the back menu, the forward menu
 * and the history box from this state. Each menu action carries its entry's position in an "index"
 * property.
 */
#include "shell/ui/framehistory.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QVariant>

#include "common/ui/frame0.h"

Tframe0* FrameHistory::at(int index) const
{
    // An out-of-range index gives null, so currentFrame() is null while the current index is -1.
    return index >= 0 && index < m_frames.size() ? m_frames[index].second : nullptr;
}

int FrameHistory::indexOf(const Tframe0* frame) const
{
    for (int i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].second == frame)
            return i;
    return -1;
}

int FrameHistory::indexOfName(const QString& frameName) const
{
    // The scan runs to the end, so when two entries share a name the later one is returned.
    int found = -1;
    for (int i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].first.compare(frameName, Qt::CaseInsensitive) == 0)
            found = i;
    return found;
}

QList<Tframe0*> FrameHistory::frames() const
{
    QList<Tframe0*> r;
    for (const auto& entry : m_frames)
        r << entry.second;
    return r;
}

void FrameHistory::insertAfterCurrent(const QString& frameName, Tframe0* frame)
{
    // With an empty history the current index is -1, so the frame goes in at 0 and becomes entry
    // 0.
    const int at = m_current + 1;
    m_frames.insert(qBound(0, at, int(m_frames.size())), {frameName, frame});
    ++m_current;
}

void FrameHistory::moveAfterCurrent(int index)
{
    // Moving an entry from before the current one shifts the current one down a place. For A B C D
    // with C current (2), moving index 0 to 2 gives B C A D, and A becomes current, just after C.
    const int target =
        index < m_current ? m_current : qMin(m_current + 1, int(m_frames.size()) - 1);
    m_frames.move(index, target);
    m_current = target;
}

void FrameHistory::remove(const Tframe0* frame)
{
    const int index = indexOf(frame);
    if (index < 0)
        return;
    m_frames.removeAt(index);
    // Removing an entry before the current one shifts the current index down. Removing the last
    // entry while it is current steps back one place. Removing any other current entry leaves the
    // index on the entry that slid into its place.
    if (index < m_current || m_current >= m_frames.size())
        --m_current;
}

void FrameHistory::clampCurrent()
{
    if (m_current >= m_frames.size())
        m_current = int(m_frames.size()) - 1;
}

void FrameHistory::fill(QMenu* prior, QMenu* next, QComboBox* box) const
{
    prior->clear();
    next->clear();
    box->clear();
    // Walking from newest to oldest puts the box in newest-first order, and adds back-menu items
    // in descending index, so the nearest comes first.
    for (int i = int(m_frames.size()) - 1; i >= 0; --i) {
        Tframe0* frame = m_frames[i].second;
        box->addItem(frame->title(), QVariant::fromValue<QObject*>(frame));
        if (i < m_current) {
            QAction* a = prior->addAction(frame->title());
            a->setProperty("index", i);
        } else if (i > m_current) {
            QAction* a = new QAction(frame->title(), next);
            a->setProperty("index", i);
            const auto existing = next->actions();
            // Each forward item goes in front of the earlier ones, so the forward menu ends up
            // ascending, with current+1 first.
            next->insertAction(existing.isEmpty() ? nullptr : existing.first(), a);
        }
    }
    if (Tframe0* current = currentFrame())
        box->setCurrentIndex(box->findData(QVariant::fromValue<QObject*>(current)));
}
