// The reports tab's outputs carried out by the export subsystem: printing through the report
// PDF and the print dialog, e-mail and file sharing through one ExportLogic each, all with the
// report filter. The launch registers it once.
//
//   registerExportServices();     // main.cpp
//   ReportOutputSheet::showInScreen(tab);
#pragma once

namespace ledrix {

// Registers the report output service of the reports tab and the output screen.
void registerExportServices();

} // namespace ledrix
