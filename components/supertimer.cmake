target_sources(vt_components PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SuperTimer.h ${CMAKE_CURRENT_LIST_DIR}/SuperTimer.cpp)
