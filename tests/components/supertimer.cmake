vt_add_test(components_supertimer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SupertimerTest.cpp LIBS vt_components LABELS tsan)
