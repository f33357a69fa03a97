# KORVEL_SANITIZE: a list of sanitizers the whole build is instrumented with, for example
# "address;undefined" or "thread" (empty: none). Every library and program gets the same
# flags, because a sanitizer misses or misreports what uninstrumented code of ours does.
set(KORVEL_SANITIZE "" CACHE STRING "Sanitizers to build with (address;undefined, thread), empty for none")

if(KORVEL_SANITIZE)
  list(JOIN KORVEL_SANITIZE "," korvel_sanitize_list)
  add_compile_options(-fsanitize=${korvel_sanitize_list} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${korvel_sanitize_list})
  if("undefined" IN_LIST KORVEL_SANITIZE)
    # A finding must fail the test that caused it, not scroll past in its output.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
