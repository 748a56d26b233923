// drv_cdrvtwaindirect_reply.cpp: the reply of the tree: only nodes that
// were applied (status SUCCESS) appear, each level one object deeper.
#include <cstring>
#include <string>

#include "drv_cdrvtwaindirect.h"
#include "drv_cdrvtwaindirect_response.h"

namespace {

// "vendor" first, for the maker's own nodes only.
void Vendor(CSwordTaskResponse* a_presponse, int a_iDepth, const CSwordNode* a_pnode) {
  // The comma is unconditional because each caller writes at least one more member after this one.
  if (a_pnode->GetVendorKind() == SWORD_VENDOR_MAKER) a_presponse->JSON_STR_SET(a_iDepth, "vendor", ",", a_pnode->GetVendor());
}

}  // namespace

// Called after the actions have run and before Publish(), as it filters on the statuses the run
// leaves behind.
void CSwordTask::BuildTaskReply() {
  CSwordTaskResponse* presponse = m_presponse;
  // A task-level error is the whole reply.
  if (!presponse || presponse->GetTaskLength() > 0) return;
  presponse->JSON_OBJ_BGN(0, "");
  presponse->JSON_ARR_BGN(1, "actions");
  // A task without actions still answers with one entry: success true under an empty action name.
  if (!m_pfirstAction) {
    presponse->JSON_OBJ_BGN(2, "");
    presponse->JSON_STR_SET(3, "action", ",", "");
    presponse->JSON_OBJ_BGN(3, "results");
    presponse->JSON_TOK_SET(4, "success", "", "true");
    presponse->JSON_OBJ_END(3, "");
    presponse->JSON_OBJ_END(2, "");
  }
  for (CSwordAction* p = m_pfirstAction; p; p = p->GetNextAction()) p->BuildTaskReply(presponse);
  presponse->JSON_ARR_END(1, "");
  presponse->JSON_OBJ_END(0, "");
}

// Builds in the action's own writer, then copies that text into the task's. An error object
// SetError left there when a stream failed is copied as it stands: written without the whole
// reply, it also starts at depth 2 and ends with a comma, so both kinds fit the same array.
void CSwordAction::BuildTaskReply(CSwordTaskResponse* a_presponse) {
  CSwordTaskResponse* p = m_presponse;
  if (!p || !a_presponse) return;
  // An action that holds an error (or the report) contributes that.
  if (m_iStatus == SWORD_STATUS_SUCCESS && p->GetTaskLength() == 0) {
    const bool blConfigure = !strcmp(m_szWord, "configure");
    p->JSON_OBJ_BGN(2, "");
    Vendor(p, 3, this);
    p->JSON_STR_SET(3, "action", ",", m_szWord);
    p->JSON_OBJ_BGN(3, "results");
    p->JSON_TOK_SET(4, "success", "", "true");
    // The comma is needed only where "streams" follows as a further member.
    p->JSON_OBJ_END(3, blConfigure ? "," : "");
    if (blConfigure) {
      p->JSON_ARR_BGN(3, "streams");
      // Streams get no writer passed in: they write into their action's writer, so their text
      // lands between these brackets.
      for (CSwordStream* ps = m_pfirstStream; ps; ps = ps->GetNextStream()) ps->BuildTaskReply();
      p->JSON_ARR_END(3, "");
    }
    // Every action object ends with a comma; the array's end drops the last.
    p->JSON_OBJ_END(2, ",");
  }
  // An action that was neither applied nor holds an error has an empty writer and is left out of
  // the reply.
  if (p->GetTaskLength() > 0) a_presponse->AppendTaskResponse(p->GetTaskResponse());
}

void CSwordStream::BuildTaskReply() {
  CSwordTaskResponse* p = m_presponse;
  // RunConfigure stops at the first stream it tries, so it marks one stream at most.
  if (!p || m_iStatus != SWORD_STATUS_SUCCESS) return;
  p->JSON_OBJ_BGN(4, "");
  Vendor(p, 5, this);
  p->JSON_STR_SET(5, "name", ",", m_szName);
  p->JSON_ARR_BGN(5, "sources");
  for (CSwordSource* ps = m_pfirstSource; ps; ps = ps->GetNextSource()) ps->BuildTaskReply();
  p->JSON_ARR_END(5, "");
  p->JSON_OBJ_END(4, ",");
}

void CSwordSource::BuildTaskReply() {
  CSwordTaskResponse* p = m_presponse;
  if (!p || m_iStatus != SWORD_STATUS_SUCCESS) return;
  p->JSON_OBJ_BGN(6, "");
  Vendor(p, 7, this);
  p->JSON_STR_SET(7, "source", ",", m_szWord);
  p->JSON_STR_SET(7, "name", ",", m_szName);
  p->JSON_ARR_BGN(7, "pixelFormats");
  // RunConfigureStream marks a ready source SUCCESS even when none of its pixel formats was ready,
  // so this array can come out empty.
  for (CSwordPixelFormat* pp = m_pfirstPixelFormat; pp; pp = pp->GetNextPixelFormat()) pp->BuildTaskReply();
  p->JSON_ARR_END(7, "");
  p->JSON_OBJ_END(6, ",");
}

void CSwordPixelFormat::BuildTaskReply() {
  CSwordTaskResponse* p = m_presponse;
  if (!p || m_iStatus != SWORD_STATUS_SUCCESS) return;
  p->JSON_OBJ_BGN(8, "");
  Vendor(p, 9, this);
  p->JSON_STR_SET(9, "pixelFormat", ",", m_szWord);
  p->JSON_STR_SET(9, "name", ",", m_szName);
  p->JSON_ARR_BGN(9, "attributes");
  // ApplyAttributes marks an attribute only once the database has accepted one of its values; the
  // others skip themselves.
  for (CSwordAttribute* pa = m_pfirstAttribute; pa; pa = pa->GetNextAttribute()) pa->BuildTaskReply();
  p->JSON_ARR_END(9, "");
  p->JSON_OBJ_END(8, ",");
}

void CSwordAttribute::BuildTaskReply() {
  CSwordTaskResponse* p = m_presponse;
  if (!p || m_iStatus != SWORD_STATUS_SUCCESS) return;
  p->JSON_OBJ_BGN(10, "");
  Vendor(p, 11, this);
  p->JSON_STR_SET(11, "attribute", ",", m_szWord);
  p->JSON_ARR_BGN(11, "values");
  // ApplyAttributes stops at the first accepted value, so later alternatives stay unmarked and do
  // not appear.
  for (CSwordValue* pv = m_pfirstValue; pv; pv = pv->GetNextValue()) pv->BuildTaskReply();
  p->JSON_ARR_END(11, "");
  p->JSON_OBJ_END(10, ",");
}

void CSwordValue::BuildTaskReply() {
  CSwordTaskResponse* p = m_presponse;
  if (!p || m_iStatus != SWORD_STATUS_SUCCESS) return;
  p->JSON_OBJ_BGN(12, "");
  Vendor(p, 13, this);
  // The length also keeps an empty word out of the number branch, where strspn would match it with
  // 0 == 0; it becomes an empty string.
  const size_t sizet = strlen(m_szWord);
  if (!strcmp(m_szWord, "true") || !strcmp(m_szWord, "false") || !strcmp(m_szWord, "null")) {
    p->JSON_TOK_SET(13, "value", "", m_szWord);
  } else if (sizet && strspn(m_szWord, "0123456789") == sizet) {
    // Digits only: a number (its decimal value, leading zeros dropped).
    const size_t sizetZeros = strspn(m_szWord, "0");
    // JSON allows no leading zeros: "007" has 2 zeros in 3 characters and gives 7, while "000" is
    // all zeros and gives a single 0.
    p->JSON_TOK_SET(13, "value", "", sizetZeros == sizet ? "0" : m_szWord + sizetZeros);
  } else {
    p->JSON_STR_SET(13, "value", "", m_szWord);
  }
  p->JSON_OBJ_END(12, ",");
}
