// GUID text for log lines, and the identifiers the runtime names: its own
// and the published Windows ones (interface, class, DirectInput object
// type, DirectPlay, media type and format ids, device property keys), each
// a constant under its standard name, so that code compares ids against
// the names and logs show which id a game asked for.
#pragma once

#include "common/wintypes.h"

constexpr int kGuidTextLength = 38;
// Room for the longest name in the table or a GUID's text.
constexpr int kGuidDescriptionSize = 64;

#define QIN_GUID(name, ...) extern const GUID name;
#define QIN_PROPERTY_KEY(name, ...) extern const PROPERTYKEY name;
#include "common/guidTable.inc"
#undef QIN_GUID
#undef QIN_PROPERTY_KEY

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case; `out` holds 39 bytes.
int Qin_GUID_To_Text(const GUID* guid, char* out);
// "{ <guid>, <pid> }"; `out` holds 64 bytes.
int Qin_PropertyKey_To_Text(const PROPERTYKEY* key, char* out);

// The table's name for the value, or null. Values that several names share
// (TIME_FORMAT_NONE is the null GUID, WMMEDIATYPE_Video is MEDIATYPE_Video)
// answer with the first name in table order.
const char* Qin_GUID_Name(const GUID* guid);
const char* Qin_PropertyKey_Name(const PROPERTYKEY* key);
// The name when the table has one, else the text; `out` holds
// kGuidDescriptionSize bytes. For log lines.
const char* Qin_GUID_Describe(const GUID* guid, char* out);
const char* Qin_PropertyKey_Describe(const PROPERTYKEY* key, char* out);
