#pragma once

#include <QString>

class ReportEngine;
class ReportData;
struct ReportRequest;

// The staff by departments with their passes; "нет" for a person without one. Free passes
// belong to nobody and are not listed.
class TqrRep24
{
public:
    // Lays the report out on `report`; returns the message that refuses it when there is
    // nothing to print, else an empty text.
    static QString fill(ReportEngine& report, const ReportData& data, const ReportRequest& request);
};
