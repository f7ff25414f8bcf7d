#pragma once
// The answers the ipc scheme gives. Every one may be read across origins, and
// names its content type both ways the web engine may look for it.
#include <string>

#include "platform/invoke.hpp"
#include "platform/web_types.hpp"

namespace tillora::bridge::ipc {

// A command's answer: 200, with Tillora-Response "ok" or "error".
platform::SchemeResponse encode_answer(const platform::InvokeAnswer& answer);

// A plain-text answer without Tillora-Response, for requests that never
// became calls.
platform::SchemeResponse plain_text(int status, std::string text);

// The preflight answer: 200, empty, any request header allowed.
platform::SchemeResponse preflight_answer();

}  // namespace tillora::bridge::ipc
