// guidepost_services.cpp: the assistant stand-in's identity block for its OS
// services (started by peer::ServicesStart).
#include "os_coscfg.h"

// A utility, which takes its folders and log place from the block of the
// process that started it.
const char* g_szOsXml = "<arguments><uniquename>guidepost</uniquename><entity>utility</entity></arguments>";
