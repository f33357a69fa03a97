# KORVEL_FUZZ=ON builds the libFuzzer harnesses of bench/fuzz (clang only). Every library is
# instrumented for coverage and memory errors, so the fuzzer sees into the readers it drives;
# this is its own build folder (scripts/fuzz), never the normal or the sanitizer build.
option(KORVEL_FUZZ "Build the libFuzzer harnesses (clang)" OFF)

if(KORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVEL_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
