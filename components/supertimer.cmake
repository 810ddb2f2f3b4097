target_sources(vt_components PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Supertimer.h ${CMAKE_CURRENT_LIST_DIR}/Supertimer.cpp)
