#pragma once
// The page scripts as text, embedded at build time from the .js files of this
// folder (one constant per file, named after it).
#include <string_view>

namespace tillora::bridge::scripts {

// window.ipc, the frozen channel to the web engine's script-message handler.
extern const std::string_view ipc_channel;
// The marker telling page code it runs in the shell, and the bridge object.
extern const std::string_view init;
// The prototype-freezing slot; empty, since prototype freezing is off.
extern const std::string_view freeze_prototype;
// The direct pattern's description and its pattern entry.
extern const std::string_view pattern_direct;
// The sending half of the bridge, with placeholders the shell renders at start.
extern const std::string_view bridge_template;
// The payload encoder, a function expression put into the bridge template.
extern const std::string_view process_ipc_message;
// Callback registry, invoke and the file-source conversion.
extern const std::string_view core;
// The listener bookkeeping of the shell's event system.
extern const std::string_view events;
// window.print turned into the web-view print command.
extern const std::string_view print_replacement;

}  // namespace tillora::bridge::scripts
