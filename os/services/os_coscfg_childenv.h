// os_coscfg_childenv.h: the services-arguments block as a child process gets
// it, for the process starter of the runtime.
#pragma once

#include <cstddef>

// Fills a_szPlain with "QVM_OSSERVICESARGUMENTS=<block>" and a_szUnicode with
// "QVM_OSSERVICESARGUMENTSUNICODE=<block>" (a_sizetBytes each; 2048 + 40
// holds any block), read under the services-arguments lock. Sets nothing in
// this process's environment, so a start on one thread never races another
// thread's reads of it. Blocks only while another thread publishes.
void OsCfgServicesArgumentsForChild(char* a_szPlain, char* a_szUnicode, size_t a_sizetBytes);
