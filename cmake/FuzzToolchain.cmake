# The fuzz build: clang 16 (the compiler libFuzzer ships with) over the same
# libstdc++ 12 the shell is built against, every object instrumented for
# coverage and checked by AddressSanitizer and UndefinedBehaviorSanitizer.
set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)

# libstdc++ 12 offers std::expected only when __cpp_concepts reads 202002L.
# Clang 16 implements what that header relies on (conditionally trivial
# special members) but still reports 201907L, so the fuzz build states the
# level itself.
set(tillora_concepts_level "-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L")
set(tillora_fuzz_sanitizers "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer")

set(CMAKE_C_FLAGS_INIT "${tillora_fuzz_sanitizers}")
set(CMAKE_CXX_FLAGS_INIT "${tillora_concepts_level} ${tillora_fuzz_sanitizers}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fsanitize=address,undefined")
