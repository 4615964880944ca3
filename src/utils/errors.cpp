/*
 * Builds Error values from fixed texts in three ways. A cause is either moved into the new Error,
 * where it stays a separate link, or flattened with chain() into the message itself. System codes
 * go through Error::from_errno with their context.
 */
#include "utils/errors.h"

#include <string>
#include <utility>

namespace vemra::errors {

Error invalid_release_version(Error cause) { return Error("invalid release version", std::move(cause)); }

Error invalid_indexed_folder(Error cause) { return Error("invalid indexed folder", std::move(cause)); }

// Only the text of the cause goes in, so it is taken by reference and the result has no nested
// cause.
Error could_not_select_language(const Error& cause) {
  return Error("could not select language: " + cause.chain());
}

Error could_not_open_containing_directory(const Error& cause) {
  return Error("could not open containing directory: " + cause.chain());
}

Error os_error_with_context(std::string_view context, int code) { return Error::from_errno(context, code); }

Error plugin_vm_lock_poisoned() { return Error("plugin VM lock poisoned"); }

Error double_ctrl_state_unavailable() { return Error("double-Ctrl hotkey state is unavailable"); }

Error double_ctrl_sender_unavailable() { return Error("double-Ctrl hotkey sender is unavailable"); }

Error path_invalid_utf8() { return Error("path contains invalid UTF-8 characters"); }

Error missing_parent() { return Error("missing parent"); }

Error missing_filename() { return Error("missing filename"); }

Error input_exceeds_byte_limit() { return Error("input exceeds byte limit"); }

// The view is copied into the message, so it need only live for the call.
Error not_a_regular_file(std::string_view what) { return Error("not a regular file (" + std::string(what) + ")"); }

}  // namespace vemra::errors
