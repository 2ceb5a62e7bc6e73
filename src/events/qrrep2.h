#pragma once

#include <QString>

class ReportEngine;
class ReportData;
struct ReportRequest;

// The passes loaded into the controllers: a page per controller, by department; the page
// header repeats controller " / " department.
class TqrRep2
{
public:
    // Lays the report out on `report`; returns the message that refuses it when there is
    // nothing to print, else an empty text.
    static QString fill(ReportEngine& report, const ReportData& data, const ReportRequest& request);
};
