// Start-up steps whose subsystem is not built yet say so: in the log and on
// the console, so a person running the runtime sees what is missing.
#pragma once

void Qin_Int_NotAvailableYet(const char* what);
