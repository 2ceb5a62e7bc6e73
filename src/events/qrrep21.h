#pragma once

#include <QString>

class ReportEngine;
class ReportData;
struct ReportRequest;

// The staff's access rights by department and person; a person's number, name and
// position print on that person's first row and on the first row of each page.
class TqrRep21
{
public:
    // Lays the report out on `report`; returns the message that refuses it when there is
    // nothing to print, else an empty text.
    static QString fill(ReportEngine& report, const ReportData& data, const ReportRequest& request);
};
