vt_add_test(components_versinfo_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/VersInfoTest.cpp LIBS vt_components)
vt_add_test(components_url_controls_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/URLControlsTest.cpp
  LIBS vt_components Qt6::Test)
