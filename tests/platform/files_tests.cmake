# tests of src/platform/files.cpp and src/platform/file_names.cpp
foreach(name files file_names)
  add_executable(platform_${name}_test ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
  target_link_libraries(platform_${name}_test PRIVATE ctlx_platform ctlx_test_support GTest::gtest_main)
  gtest_discover_tests(platform_${name}_test)
endforeach()
