// The one XML parser of the runtime (TinyXML) and its process-wide setting.
#pragma once

// TinyXML condenses runs of white space in text by default, for every
// document of the process: names with doubled or edge spaces would come
// back changed. Start-up switches that off once, before any document is
// read; calling it again does nothing.
void Xml_KeepWhiteSpace();
