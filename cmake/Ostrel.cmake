# Helpers shared by every folder's CMakeLists.

# ostrel_sources(VAR dir...): the .cpp files directly in each folder (not in subfolders, which
# belong to other targets).
function(ostrel_sources var)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# ostrel_test(NAME LABEL label SOURCES ... [LIBS ...] [EXTRA_LABELS ...] [TIMEOUT s] [FILTER gtest-filter]
#             [RESOURCE_LOCK name]):
# one GoogleTest executable, each test case registered with CTest under the subsystem label.
function(ostrel_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;FILTER;RESOURCE_LOCK" "SOURCES;LIBS;EXTRA_LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ostrel_core GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  target_compile_definitions(${name} PRIVATE OSTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             OSTREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Test discovery splits list-valued properties, so the labels travel as one label joined by
  # "+"; ctest matches labels by regular expression, so -L threads and -LE soak still select.
  set(labels ${T_LABEL} ${T_EXTRA_LABELS})
  string(REPLACE ";" "+" labels "${labels}")
  set(filter)
  if(T_FILTER)
    set(filter TEST_FILTER ${T_FILTER})
  endif()
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} ${filter} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ${lock}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# ostrel_benchmark(NAME SOURCES ... [LIBS ...]): a Google Benchmark program; every benchmark reports
# a counter named realtime_factor (seconds of audio per second of CPU time).
function(ostrel_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ostrel_core benchmark::benchmark benchmark::benchmark_main ${B_LIBS})
endfunction()
