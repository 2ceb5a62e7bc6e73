/*
 * Keeps one card record per family-and-number pair, the first added winning, and the int overload
 * narrows its arguments into a record.
 */
#include "controllers/tcardlist.h"

void TCardList::AddCard(const TCardRec& rec)
{
    const QPair<int, int> key(rec.CardFam, rec.CardNo);
    if (!m_cards.contains(key))
        m_cards.insert(key, rec);
}

void TCardList::AddCard(int cardNo, int cardFam, int accs, int zoneNo)
{
    AddCard(TCardRec{quint8(cardFam), cardNo, quint8(accs), quint8(zoneNo)});
}
