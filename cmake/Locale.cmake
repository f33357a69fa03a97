# korvel_compile_locales(DESTINATIONS <folder>...)
# Compiles every locale/<code>/LC_MESSAGES/default.po of the source tree with msgfmt and puts
# the catalogue at <folder>/locale/<code>/LC_MESSAGES/default.mo for each destination (the
# folders the programs run from), which is where the client looks for its catalogues.
# Builds as part of "all" through the target korvel_locales.
function(korvel_compile_locales)
  cmake_parse_arguments(ARG "" "" "DESTINATIONS" ${ARGN})
  find_program(KORVEL_MSGFMT msgfmt REQUIRED)
  file(GLOB po_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/locale/*/LC_MESSAGES/default.po)
  set(outputs)
  foreach(po IN LISTS po_files)
    get_filename_component(messages_dir ${po} DIRECTORY)
    get_filename_component(language_dir ${messages_dir} DIRECTORY)
    get_filename_component(language ${language_dir} NAME)
    set(staged ${CMAKE_BINARY_DIR}/generated/locale/${language}/default.mo)
    add_custom_command(
      OUTPUT ${staged}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/locale/${language}
      COMMAND ${KORVEL_MSGFMT} --check -o ${staged} ${po}
      DEPENDS ${po}
      COMMENT "Compiling the ${language} message catalogue"
      VERBATIM)
    foreach(destination IN LISTS ARG_DESTINATIONS)
      set(target_file ${destination}/locale/${language}/LC_MESSAGES/default.mo)
      add_custom_command(
        OUTPUT ${target_file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${destination}/locale/${language}/LC_MESSAGES
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${staged} ${target_file}
        DEPENDS ${staged}
        VERBATIM)
      list(APPEND outputs ${target_file})
    endforeach()
  endforeach()
  add_custom_target(korvel_locales ALL DEPENDS ${outputs})
endfunction()
