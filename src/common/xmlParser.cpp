/*
 * Turns TinyXML's white-space condensing off, at most once per process.
 */
#include "common/xmlParser.h"

#include <tinyxml.h>

#include <mutex>

void Xml_KeepWhiteSpace()
{
    static std::once_flag once;
    std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(false); });
}
