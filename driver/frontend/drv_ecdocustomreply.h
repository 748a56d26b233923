// drv_ecdocustomreply.h: a colour-dropout custom reply of the device library
// or the image processing turned into the caller's reply: its status word
// and each further element with its content unchanged.
#pragma once

class COsXml;
class COsXmlTask;

constexpr int DRV_ECDOCUSTOMSIZE = 131072;  // one element's content, with its terminator

// Loads a_szReply with a_posxml and writes the caller's reply (task and
// reply ids given) into a_posxmltask, using a_szScratch (DRV_ECDOCUSTOMSIZE
// bytes) for each element. A reply that does not load, does not start with
// reportstatus or holds an element too large is answered "fail" (logged).
// 0 when the status word is "success", else 1.
int DrvEcdoCustomReply(COsXml* a_posxml, const char* a_szReply, COsXmlTask* a_posxmltask, int a_iTaskId,
                       unsigned long a_u64ReplyId, char* a_szScratch);
