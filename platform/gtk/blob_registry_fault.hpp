#pragma once
// The one fault the web engine is known to make when asked for a request body
// that holds a Blob: in the UI process it looks the Blob up through a
// registry that process does not have, and reads through the null pointer it
// finds instead. Jumping out of the engine there leaves its copies of the
// request behind, a little over 2 KiB each time; stepped over, the lookup
// finds no registry, the engine drops the Blob and returns as usual, and
// nothing is left behind.
namespace tillora::platform::gtk {

// From a SIGSEGV handler on the faulting thread, with the handler's context.
// True when the fault is that read, at the engine's own instructions for it,
// and the context now resumes as though the registry had answered that it
// knows no Blob; false, with the context untouched, for any other fault.
bool step_over_missing_blob_registry(void* context);

}  // namespace tillora::platform::gtk
