// snmpapi.dll: present so that games importing it load.
#pragma once

#include "common/wintypes.h"

// Copies nothing and answers success.
INT WINAPI Qin_SnmpUtilOidCpy(void* destination, void* source);
