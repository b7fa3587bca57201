# velmora_module(NAME [QT] [SHARED] [DIR dir] [DEPS targets...])
#
# One library target per folder. Sources are the folder's own *.cpp files
# (not those of tests/ or sub-folders), picked up at configure time so that
# adding a file needs no edit here. A folder without sources yet becomes an
# interface target, so that everything that links it still builds.
# Tests: every tests/*.cpp of the folder forms one test executable
# NAME_tests, linked with the module and the shared test main.
function(velmora_module NAME)
  cmake_parse_arguments(M "QT;SHARED" "DIR" "DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${M_DIR}/*.h)
  if(srcs)
    if(M_SHARED)
      add_library(${NAME} SHARED ${srcs} ${hdrs})
    else()
      add_library(${NAME} STATIC ${srcs} ${hdrs})
    endif()
    target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${NAME} PUBLIC ${M_DEPS} Threads::Threads)
    if(M_QT)
      set_target_properties(${NAME} PROPERTIES AUTOMOC ON AUTOUIC OFF)
      target_link_libraries(${NAME} PUBLIC Qt6::Widgets Qt6::Gui Qt6::PrintSupport)
    endif()
    if(NOT M_QT)
      velmora_fuzz_instrument(${NAME})
    endif()
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${NAME} INTERFACE ${M_DEPS} Threads::Threads)
    if(M_QT)
      target_link_libraries(${NAME} INTERFACE Qt6::Widgets Qt6::Gui Qt6::PrintSupport)
    endif()
  endif()
  velmora_module_tests(${NAME} ${M_DIR} ${M_QT})
endfunction()

# In the fuzz build the libraries under test (those without Qt) carry the fuzzer's coverage
# counters and the sanitizers, so that libFuzzer steers by the readers' own
# branches and the sanitizers see their faults; whatever links them gets the
# sanitizer runtimes.
function(velmora_fuzz_instrument NAME)
  if(VELMORA_FUZZ)
    target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                           -fno-omit-frame-pointer)
    target_link_options(${NAME} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

function(velmora_module_tests NAME DIR IS_QT)
  file(GLOB tests CONFIGURE_DEPENDS ${DIR}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${NAME}_tests ${tests})
  target_include_directories(${NAME}_tests PRIVATE ${DIR}/tests)
  if(IS_QT)
    set_target_properties(${NAME}_tests PROPERTIES AUTOMOC ON)
    target_link_libraries(${NAME}_tests PRIVATE ${NAME} velmora_testmain_qt)
  else()
    target_link_libraries(${NAME}_tests PRIVATE ${NAME} velmora_testmain)
  endif()
  velmora_discover_tests(${NAME}_tests)
endfunction()

# Registers a test executable's tests with CTest, each run in its own process
# with the environment the shared test main expects.
function(velmora_discover_tests TARGET)
  gtest_discover_tests(${TARGET}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELMORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
               TIMEOUT 120)
endfunction()

# velmora_simulator(NAME PROGRAM program-name [TEST_DEPS targets...])
#
# A device simulator folder: its *.cpp except main.cpp form the library NAME
# (the protocol engine and pty runner, for tests), main.cpp the program
# PROGRAM in build/bin/ for people, tests/*.cpp the test executable NAME_tests.
function(velmora_simulator NAME)
  cmake_parse_arguments(S "" "PROGRAM" "TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(REMOVE_ITEM srcs ${dir}/main.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${dir}/*.h)
  add_library(${NAME} STATIC ${srcs} ${hdrs})
  target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${NAME} PUBLIC velmora_platform Threads::Threads)
  if(EXISTS ${dir}/main.cpp)
    add_executable(${NAME}_program ${dir}/main.cpp)
    set_target_properties(${NAME}_program PROPERTIES OUTPUT_NAME ${S_PROGRAM})
    target_link_libraries(${NAME}_program PRIVATE ${NAME})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(tests)
    add_executable(${NAME}_tests ${tests})
    target_include_directories(${NAME}_tests PRIVATE ${dir}/tests)
    target_link_libraries(${NAME}_tests PRIVATE ${NAME} ${S_TEST_DEPS} velmora_testmain)
    if(TARGET ${NAME}_program)
      add_dependencies(${NAME}_tests ${NAME}_program)
    endif()
    velmora_discover_tests(${NAME}_tests)
  endif()
endfunction()
