/*
 * Checks how a scheme request is turned into a command call, from its method through its headers
 * to its body. The tests that parse start from one well-formed request, change a piece of it and
 * run it through the two reading steps, headers first and payload second. They then compare the
 * resulting call, or the exact fault named. The answer to methods other than POST is checked
 * apart, on a request that carries nothing but its method. Requests are built afresh for each
 * test, so no state passes between cases.
 */
#include "bridge/ipc/request_parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>


namespace tillora::bridge::ipc {
namespace {

using platform::SchemeRequest;

// The length comes from the view, so a NUL inside a std::string is kept, and a char such as '\xff'
// becomes the byte 0xff whether or not char is signed.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A request as the page's bridge script sends it.
SchemeRequest well_formed() {
  SchemeRequest request;
  request.method = "POST";
  request.uri = "ipc://localhost/print_silent";
  // The values sit at the edges of what is accepted: 4294967295 is the largest 32-bit unsigned
  // number, and the key mixes punctuation with letters and digits. X-Extra is there to show that a
  // header the call has no field for is still handed on.
  request.headers = {{"Content-Type", "application/json"},
                     {"Tillora-Callback", "1"},
                     {"Tillora-Error", "4294967295"},
                     {"Tillora-Invoke-Key", "k3y.with:Z85-chars"},
                     {"Origin", "http://127.0.0.1:47810"},
                     {"X-Extra", "kept"}};
  request.read_body = platform::body_from(bytes(R"({"copies":1})"));
  request.webview_label = "main";
  return request;
}

// Both reading steps, as the bridge runs them when the key matches.
Result<IpcRequest> parse(SchemeRequest request) {
  // The headers come first because their content type decides how the body is read. A request with
  // faults in both is therefore refused for its headers, and its body is not looked at.
  auto headers = read_ipc_headers(request);
  if (!headers) return fail(headers.error());
  auto payload = read_ipc_payload(headers->content_type, request.read_body);
  if (!payload) return fail(payload.error());
  return IpcRequest{std::move(*headers), std::move(*payload)};
}

// Drops every header of exactly this name, then appends the new value if there is one; nullopt
// leaves the header missing. The match is case-sensitive, so the name must be spelled as in
// well_formed(), or the old header stays beside the new one. A replaced header moves to the end of
// the list.
void set_header(SchemeRequest& request, std::string_view name, std::optional<std::string> value) {
  std::erase_if(request.headers, [&](const auto& header) { return header.first == name; });
  if (value) request.headers.emplace_back(std::string(name), *value);
}

TEST(IpcRequest, WellFormedRequestBecomesACall) {
  const auto parsed = parse(well_formed());
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->command, "print_silent");
  // std::get throws if the payload was kept as raw bytes, so this checks the kind of payload as
  // well as its value.
  EXPECT_EQ(std::get<nlohmann::json>(parsed->payload), nlohmann::json({{"copies", 1}}));
  EXPECT_EQ(parsed->callback, 1U);
  EXPECT_EQ(parsed->error, 4294967295U);
  EXPECT_EQ(parsed->invoke_key, "k3y.with:Z85-chars");
  EXPECT_EQ(parsed->origin, "http://127.0.0.1:47810");
  // Names, values and order are all compared, so the headers must come through unaltered.
  EXPECT_EQ(parsed->headers, well_formed().headers);
}

TEST(IpcRequest, HeaderNamesAreMatchedWithoutRegardToCase) {
  auto request = well_formed();
  // Only the names are lowered; the values stay as they were. A required header that was no longer
  // recognised would fail the parse as missing.
  for (auto& header : request.headers)
    std::ranges::transform(header.first, header.first.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto parsed = parse(request);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->error, 4294967295U);
}

// Each case spoils one piece of a well-formed request; the first spoiled piece
// in reading order is the one named.
struct MalformedCase {
  // Becomes part of the test's name, so it must be unique here and hold only letters, digits or
  // underscores.
  const char* name;
  std::function<void(SchemeRequest&)> spoil;
  // Compared whole, so a change of wording in the parser must be repeated here.
  std::string message;
};

class MalformedIpcRequest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedIpcRequest, NamesTheFirstFault) {
  auto request = well_formed();
  GetParam().spoil(request);
  const auto parsed = parse(request);
  ASSERT_FALSE(parsed) << "accepted a request for " << parsed->command;
  EXPECT_EQ(parsed.error(), GetParam().message);
}

// Three cases spoil two headers at once to pin the reading order: content type before invoke key,
// origin before callback, callback before error. The number cases mark the limits: 4294967296 is
// one more than 32 bits hold, and a sign is refused even on "+1". DeepJson opens 513 brackets, one
// over the limit of 512.
INSTANTIATE_TEST_SUITE_P(
    Pieces, MalformedIpcRequest,
    testing::Values(
        MalformedCase{"ContentTypeNotAMediaType",
                      [](auto& r) {
                        set_header(r, "Content-Type", "json");
                        set_header(r, "Tillora-Invoke-Key", std::nullopt);
                      },
                      "unknown content type"},
        MalformedCase{"InvokeKeyMissing", [](auto& r) { set_header(r, "Tillora-Invoke-Key", std::nullopt); },
                      "missing Tillora-Invoke-Key header"},
        MalformedCase{"InvokeKeyNotAscii",
                      [](auto& r) { set_header(r, "Tillora-Invoke-Key", "cl\xc3\xa9"); },
                      "Tillora-Invoke-Key header is not visible ASCII"},
        MalformedCase{"InvokeKeyControlCharacter",
                      [](auto& r) { set_header(r, "Tillora-Invoke-Key", std::string("a\x01z")); },
                      "Tillora-Invoke-Key header is not visible ASCII"},
        MalformedCase{"OriginMissing",
                      [](auto& r) {
                        set_header(r, "Origin", std::nullopt);
                        set_header(r, "Tillora-Callback", "x");
                      },
                      "missing Origin header"},
        MalformedCase{"OriginOpaque", [](auto& r) { set_header(r, "Origin", "null"); },
                      "Origin header is not a valid URL"},
        MalformedCase{"OriginRelative", [](auto& r) { set_header(r, "Origin", "/index.html"); },
                      "Origin header is not a valid URL"},
        MalformedCase{"CallbackMissing", [](auto& r) { set_header(r, "Tillora-Callback", std::nullopt); },
                      "missing Tillora-Callback header"},
        MalformedCase{"CallbackNotANumber",
                      [](auto& r) {
                        set_header(r, "Tillora-Callback", "12a");
                        set_header(r, "Tillora-Error", "nope");
                      },
                      "Tillora-Callback header is not a number"},
        MalformedCase{"CallbackNegative", [](auto& r) { set_header(r, "Tillora-Callback", "-1"); },
                      "Tillora-Callback header is not a number"},
        MalformedCase{"CallbackSigned", [](auto& r) { set_header(r, "Tillora-Callback", "+1"); },
                      "Tillora-Callback header is not a number"},
        MalformedCase{"CallbackEmpty", [](auto& r) { set_header(r, "Tillora-Callback", ""); },
                      "Tillora-Callback header is not a number"},
        MalformedCase{"CallbackBeyond32Bits", [](auto& r) { set_header(r, "Tillora-Callback", "4294967296"); },
                      "Tillora-Callback header is not a number"},
        MalformedCase{"ErrorMissing", [](auto& r) { set_header(r, "Tillora-Error", std::nullopt); },
                      "missing Tillora-Error header"},
        MalformedCase{"ErrorNotANumber", [](auto& r) { set_header(r, "Tillora-Error", "1.5"); },
                      "Tillora-Error header is not a number"},
        MalformedCase{"OtherContentType",
                      [](auto& r) { set_header(r, "Content-Type", "text/plain; charset=utf-8"); },
                      "content type text/plain is not implemented"},
        MalformedCase{"DeepJson",
                      [](auto& r) { r.read_body = platform::body_from(bytes(std::string(513, '[') + std::string(513, ']'))); },
                      "JSON nested deeper than 512 levels"}),
    [](const auto& info) { return info.param.name; });

TEST(IpcRequest, JsonThatDoesNotParseFailsWithTheReadersMessage) {
  auto request = well_formed();
  request.read_body = platform::body_from(bytes("{\"copies\":"));
  const auto parsed = parse(request);
  ASSERT_FALSE(parsed);
  // The rest of the message is the JSON library's own wording, so only this part is relied on.
  EXPECT_NE(parsed.error().find("parse error"), std::string::npos) << parsed.error();
}

// The 511 arrays stay within the limit of 512; were the four brackets in the string counted too,
// the depth would be 515 and the request refused.
TEST(IpcRequest, NestingUpToTheLimitIsRead) {
  auto request = well_formed();
  // Brackets inside strings do not count towards the depth.
  request.read_body = platform::body_from(bytes(std::string(511, '[') + "\"[[[[\"" + std::string(511, ']')));
  const auto parsed = parse(request);
  ASSERT_TRUE(parsed) << parsed.error();
}

struct BodyCase {
  const char* name;
  // With nullopt the header is removed, which is not the same as sending it empty.
  std::optional<std::string> content_type;
  std::string body;
  platform::Payload payload;
};

class IpcRequestBody : public testing::TestWithParam<BodyCase> {};

TEST_P(IpcRequestBody, IsReadByItsContentType) {
  auto request = well_formed();
  set_header(request, "Content-Type", GetParam().content_type);
  request.read_body = platform::body_from(bytes(GetParam().body));
  const auto parsed = parse(request);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->payload, GetParam().payload);
}

// An empty JSON body gives {} where a plain JSON reader would report an error. The type is matched
// without regard to case and without its parameters. RawBytes needs the explicit length 3, as its
// first byte is NUL. The last case sends "{}" with no type and gets two bytes back, not an object.
INSTANTIATE_TEST_SUITE_P(
    Types, IpcRequestBody,
    testing::Values(BodyCase{"EmptyJsonIsAnEmptyObject", "application/json", "", nlohmann::json::object()},
                    BodyCase{"JsonWithParameters", "application/JSON; charset=utf-8", "[1,\"a\"]",
                             nlohmann::json::array({1, "a"})},
                    BodyCase{"RawBytes", "application/octet-stream", std::string("\x00\xff{", 3),
                             platform::RawBytes{0x00, 0xff, '{'}},
                    BodyCase{"MissingTypeIsRaw", std::nullopt, "{}", platform::RawBytes{'{', '}'}}),
    [](const auto& info) { return info.param.name; });

struct CommandCase {
  const char* uri;
  std::string command;
};

// GoogleTest finds this by argument-dependent lookup. These cases have no name generator and are
// only numbered, so the printed URI tells which one failed.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.uri; }

class CommandFromUri : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandFromUri, IsThePercentDecodedPath) {
  auto request = well_formed();
  request.uri = GetParam().uri;
  const auto parsed = parse(request);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->command, GetParam().command);
}

// The path is cut at a bare ? or # before it is decoded, so %3F and %23 stay in the command while
// "cmd?query#hash" gives "cmd". The byte %FF is not valid UTF-8 and becomes U+FFFD, the bytes ef
// bf bd; that literal is split so that the "b" of "byte" is not read as a hex digit. A stray % is
// kept, and an empty path gives an empty command, not an error.
INSTANTIATE_TEST_SUITE_P(
    Paths, CommandFromUri,
    testing::Values(CommandCase{"ipc://localhost/plugin%3Awebview%7Cprint", "plugin:webview|print"},
                    CommandCase{"ipc://localhost/print_silent%20", "print_silent "},
                    CommandCase{"ipc://localhost/a%2Fb%3Fc%23d", "a/b?c#d"},
                    CommandCase{"ipc://localhost/caf%C3%A9", "caf\xc3\xa9"},
                    CommandCase{"ipc://localhost/bad%FFbyte", "bad\xef\xbf\xbd" "byte"},
                    CommandCase{"ipc://localhost/nul%00inside", std::string("nul\0inside", 10)},
                    CommandCase{"ipc://localhost/100%", "100%"},
                    CommandCase{"ipc://localhost/cmd?query#hash", "cmd"},
                    CommandCase{"ipc://localhost/", ""}));

struct MethodCase {
  const char* method;
  int status;
  std::string body;
};

void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.method; }

class NonPostMethod : public testing::TestWithParam<MethodCase> {};

TEST_P(NonPostMethod, IsAnsweredBeforeAnyParsing) {
  SchemeRequest request;
  // URI, headers and body stay unset, so the answer can depend on the method alone.
  request.method = GetParam().method;
  const auto answer = answer_non_post(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, GetParam().status);
  EXPECT_EQ(std::string(answer->body.begin(), answer->body.end()), GetParam().body);
}

// Method names are case-sensitive, as in HTTP, so "post" is refused like GET.
INSTANTIATE_TEST_SUITE_P(Methods, NonPostMethod,
                         testing::Values(MethodCase{"OPTIONS", 200, ""},
                                         MethodCase{"GET", 405, "only POST and OPTIONS are allowed"},
                                         MethodCase{"PUT", 405, "only POST and OPTIONS are allowed"},
                                         MethodCase{"post", 405, "only POST and OPTIONS are allowed"}));

// An empty result means there is no early answer and the caller should go on to read the request.
TEST(IpcRequest, PostGoesOnToParsing) { EXPECT_FALSE(answer_non_post(well_formed())); }

}  // namespace
}  // namespace tillora::bridge::ipc
