target_sources(vt_components PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IAgaloLedGeometry.h ${CMAKE_CURRENT_LIST_DIR}/IAgaloLedGeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IAgaloLED.h ${CMAKE_CURRENT_LIST_DIR}/IAgaloLED.cpp)
