# korvax_library(NAME folder-target DEPENDS ...): a static library of every .cpp in the
# current folder.
function(korvax_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# korvax_test(NAME LIBS ... [SOURCES ...] [TEST_PROPERTIES ...]): a GoogleTest binary of
# every *_test.cpp in the current folder and the other SOURCES, registered with CTest;
# TEST_PROPERTIES are added to every test it holds.
function(korvax_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;TEST_PROPERTIES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${tests} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # g++ 12 at -O3 reports a false overlap inside libstdc++ for "literal" + std::string
  # (-Wrestrict); the tests build strings that way, so the warning is off for them only.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-restrict)
  endif()
  target_compile_definitions(${name} PRIVATE KORVAX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             KORVAX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ${ARG_TEST_PROPERTIES})
endfunction()
