/*
 * Reports a start-up step whose subsystem is missing, as a logged warning and on the console.
 */
#include "common/pending.h"

#include "common/logging.h"
#include "host/process.h"

#include <string>

void Qin_Int_NotAvailableYet(const char* what)
{
    Qin_Log(QIN_LOG_WARNING, "Not available yet: %s", what);
    host::Process::Console((std::string("grylhold: not available yet: ") + what).c_str());
}
