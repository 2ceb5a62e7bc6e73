#pragma once

#include <QString>

class ReportEngine;
class ReportData;
struct ReportRequest;

// The staff record cards: a page per person with the photograph, the person's data, the
// user-defined fields under their own captions and the passes.
class TqrRep3
{
public:
    // Lays the cards of request.staffIds out on `report`; the message that refuses it when none
    // of them is found, else an empty text.
    static QString fill(ReportEngine& report, const ReportData& data, const ReportRequest& request);
};
