// The SNMP utility the games import; they never rely on its copy.
#include "snmpapi/snmpapi.h"

INT WINAPI Qin_SnmpUtilOidCpy(void*, void*)
{
    return 1;
}
