target_sources(vt_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Formupdate.h ${CMAKE_CURRENT_LIST_DIR}/Formupdate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.h ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpGet.h ${CMAKE_CURRENT_LIST_DIR}/HttpGet.cpp)
