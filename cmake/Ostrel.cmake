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

# ostrel_include_root(TARGET FOLDER [HEADERS name...] [EXCLUDE name...]): TARGET's include root
# holds FOLDER's headers only (all of them, or the HEADERS named, less those in EXCLUDE), as links
# under build/include/TARGET/FOLDER, so "FOLDER/X.h" is found by TARGET and by what links TARGET,
# and by nothing else.
function(ostrel_include_root target folder)
  cmake_parse_arguments(R "" "" "HEADERS;EXCLUDE" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  if(R_HEADERS)
    list(TRANSFORM R_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/${folder}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  endif()
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    if(NOT name IN_LIST R_EXCLUDE)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# ostrel_folder_library(TARGET FOLDER [EXCLUDE header...]): a static library of FOLDER's sources
# (not its subfolders') with FOLDER's include root. What it may include is what it links.
function(ostrel_folder_library target folder)
  cmake_parse_arguments(L "" "" "EXCLUDE" ${ARGN})
  ostrel_sources(sources ${folder})
  add_library(${target} STATIC ${sources})
  ostrel_include_root(${target} ${folder} EXCLUDE ${L_EXCLUDE})
endfunction()

# ostrel_test(NAME LABEL label SOURCES ... [LIBS ...] [EXTRA_LABELS ...] [TIMEOUT s] [FILTER gtest-filter]
#             [RESOURCE_LOCK name]):
# one GoogleTest executable, each test case registered with CTest under the subsystem label.
function(ostrel_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;FILTER;RESOURCE_LOCK" "SOURCES;LIBS;EXTRA_LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Tests may reach every folder, and their own helpers from the top of the tree.
  target_link_libraries(${name} PRIVATE ostrel_editor GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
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
  target_link_libraries(${name} PRIVATE ostrel_editor benchmark::benchmark benchmark::benchmark_main ${B_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
