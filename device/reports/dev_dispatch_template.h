// dev_dispatch_template.h: the two dispatch templates of the report parser,
// constant program text. The report template binds every report element a
// device reply may hold to the handlers of its report class (187 bindings
// under 26 report elements); the output template binds only the status.
#pragma once

// The template text and its length in characters.
const char* DevDispatchReportTemplate(int* a_piLength);
const char* DevDispatchOutputTemplate(int* a_piLength);
