// dev_cdevdataxml_template.h: the DataEntry command template (a dispatch
// template text whose handlers the CDevDataXml of a CDevData binds).
#pragma once

extern const char g_szDevDataXmlTemplate[];
