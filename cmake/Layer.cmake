# zel_add_layer(<name> DEPENDS <lower layers...> [LIBS <system libraries...>])
# Builds the static library zel_<name> from every source under <name>/.
function(zel_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # Folders with their own CMakeLists (shared objects, tools) build themselves.
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${own_lists})
    get_filename_component(dir ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${dir}/")
  endforeach()
  set(deps)
  foreach(dep ${ARG_DEPENDS})
    # A layer that does not exist yet is skipped, so layers can land in any order.
    if(TARGET zel_${dep})
      list(APPEND deps zel_${dep})
    endif()
  endforeach()
  if(NOT sources)
    add_library(zel_${name} INTERFACE)
    target_include_directories(zel_${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(zel_${name} INTERFACE ${deps} ${ARG_LIBS} Threads::Threads)
    return()
  endif()
  add_library(zel_${name} STATIC ${sources})
  target_include_directories(zel_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(zel_${name} PUBLIC ${deps} ${ARG_LIBS} Threads::Threads)
endfunction()

# zel_add_tests(<layer> LIBS <targets...>): one gtest executable per layer folder of tests/,
# from every source below it (grouped in sub-folders as the layer is).
function(zel_add_tests layer)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp)
  # Programs and libraries that tests run build themselves in fixtures/.
  list(FILTER sources EXCLUDE REGEX "/fixtures/")
  if(NOT sources)
    return()
  endif()
  add_executable(${layer}_tests ${sources})
  target_include_directories(${layer}_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${layer}_tests PRIVATE ${ARG_LIBS} zel_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${layer}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
