# The main window on a desktop of its own (Xvfb, openbox, trayer), with real servers behind it.
# Its own main starts that desktop: not the shared offscreen one.
add_executable(desktop_tests
  desktop/desktop_main.cpp desktop/desktop_session.cpp desktop/desktop_test.cpp)
target_link_libraries(desktop_tests PRIVATE mobrelle_ui mobrelle_resources_qt mobrelle_test_servers
  mobrelle_test_support GTest::gtest)
set_target_properties(desktop_tests PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
mobrelle_warnings(desktop_tests)
gtest_discover_tests(desktop_tests
  DISCOVERY_MODE PRE_TEST
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS ui TIMEOUT 120)
