# zarnet_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI | EVENTS])
# GUI tests run under the offscreen platform; EVENTS tests have an event loop without widgets.
# Discovery happens at test time, so the binaries never run during the build.
function(zarnet_add_test name)
  cmake_parse_arguments(ARG "GUI;EVENTS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Core GTest::gtest GTest::gmock)
  if(ARG_GUI)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp)
  elseif(ARG_EVENTS)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/core_test_main.cpp)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    ZARNET_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ZARNET_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
