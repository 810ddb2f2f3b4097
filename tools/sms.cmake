# The SMS reader's form (its code is listed in CMakeLists.txt).
target_sources(vt_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Formsms.ui)
