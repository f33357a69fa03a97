# korvel_folder_library(<folder> [DEPS folder...] [LIBS target...])
# One static library per source folder, from every .cpp directly in src/<folder>/.
function(korvel_folder_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  set(target korvel_${folder})
  set(deps)
  foreach(dep IN LISTS ARG_DEPS)
    list(APPEND deps korvel_${dep})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC ${deps} ${ARG_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${deps} ${ARG_LIBS})
  endif()
endfunction()

# korvel_package_note(<target>)
# Gives an executable the ELF note ".note.package" (FDO packaging metadata, JSON) with the
# project version, which is where the file-version query finds the version of our programs.
function(korvel_package_note target)
  set(json "{\"type\":\"korvel\",\"name\":\"${target}\",\"version\":\"${PROJECT_VERSION}.0\"}")
  # -Xlinker, not -Wl: the JSON holds commas, which -Wl would split into separate options.
  target_link_options(${target} PRIVATE "SHELL:-Xlinker '--package-metadata=${json}'")
endfunction()

# korvel_test_folder(<folder> [LIBS target...])
# One GoogleTest executable per folder of tests/, from every *_test.cpp in it.
function(korvel_test_folder folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE korvel_test_support ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # The folder prefixes the names: suites of the same name live in several folders.
  gtest_discover_tests(${target} TEST_PREFIX "${folder}/" DISCOVERY_TIMEOUT 60)
endfunction()
