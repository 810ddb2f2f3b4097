vt_add_test(net_update_check_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateCheckTest.cpp LIBS vt_app)
vt_add_test(net_update_form_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateFormTest.cpp LIBS vt_app)
target_compile_definitions(net_update_form_test PRIVATE VELTRUM_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
