vt_add_test(components_iagaloled_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/IAgaloLEDTest.cpp LIBS vt_components Qt6::Test)
