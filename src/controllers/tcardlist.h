#pragma once

#include <QList>
#include <QMap>
#include <QPair>

#include "controllers/driverrecords.h"

// A card list for one load: ordered by family and number, the first card of a family and
// number wins (a second one with the same pair is ignored).
class TCardList
{
public:
    void AddCard(const TCardRec& rec);
    void AddCard(int cardNo, int cardFam, int accs, int zoneNo);
    void ClearList() { m_cards.clear(); }
    int count() const { return int(m_cards.size()); }
    bool isEmpty() const { return m_cards.isEmpty(); }
    // In the order they are sent.
    QList<TCardRec> records() const { return m_cards.values(); }

private:
    QMap<QPair<int, int>, TCardRec> m_cards;
};
