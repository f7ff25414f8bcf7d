#include "platform/gtk/blob_registry_fault.hpp"

#include <ucontext.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tillora::platform::gtk {

#if defined(__x86_64__)
namespace {

// The registry accessor, once it has been handed a null strategies object:
//   mov 0x28(%rax),%rax ; test %rax,%rax ; je +2 ; pop %rbx ; ret
constexpr unsigned char kRegistryRead[] = {0x48, 0x8b, 0x40, 0x28, 0x48, 0x85, 0xc0, 0x74, 0x02, 0x5b, 0xc3};
constexpr std::uintptr_t kReadLength = 4;
// Where it returns to: the registry's own lookup, slot 0x58, whose null
// answer the caller takes as "no such Blob".
//   mov (%rax),%rcx ; mov %rax,%rdi ; call *0x58(%rcx)
constexpr unsigned char kLookupCall[] = {0x48, 0x8b, 0x08, 0x48, 0x89, 0xc7, 0xff, 0x51, 0x58};
constexpr std::size_t kLookupSlot = 0x58 / sizeof(void*);

void* knows_no_blob(void*) { return nullptr; }

struct StandInRegistry {
  void* const* table;
};

using Slot = void* (*)(void*);
// Every slot answers nothing; only the lookup is ever called.
constexpr auto kTable = [] {
  std::array<Slot, kLookupSlot + 1> table{};
  table.fill(knows_no_blob);
  return table;
}();
const StandInRegistry kStandIn{reinterpret_cast<void* const*>(kTable.data())};

}  // namespace

bool step_over_missing_blob_registry(void* context) {
  auto& registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  const auto pc = static_cast<std::uintptr_t>(registers[REG_RIP]);
  if (registers[REG_RAX] != 0 || registers[REG_RBX] != 0) return false;
  if (std::memcmp(reinterpret_cast<const void*>(pc), kRegistryRead, sizeof kRegistryRead) != 0) return false;
  // Above the saved %rbx: the caller, which must be the lookup.
  const auto caller = *reinterpret_cast<const std::uintptr_t*>(registers[REG_RSP] + sizeof(void*));
  if (std::memcmp(reinterpret_cast<const void*>(caller), kLookupCall, sizeof kLookupCall) != 0) return false;
  registers[REG_RAX] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(&kStandIn));
  registers[REG_RIP] = static_cast<greg_t>(pc + kReadLength);
  return true;
}
#else
bool step_over_missing_blob_registry(void*) { return false; }
#endif

}  // namespace tillora::platform::gtk
