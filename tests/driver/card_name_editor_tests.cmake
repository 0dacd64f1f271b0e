# The card-name editor's test builds the editor's own source with the console, so that it does not
# wait on the rest of the driver and the modules below it.
add_executable(card_name_editor_test
  ${CMAKE_CURRENT_LIST_DIR}/card_name_editor_test.cpp
  ${PROJECT_SOURCE_DIR}/src/driver/card_name_editor.cpp
)
target_link_libraries(card_name_editor_test PRIVATE ctlx_console ctlx_test_support GTest::gtest_main)
gtest_discover_tests(card_name_editor_test)
