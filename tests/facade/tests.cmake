# The catalogue listing as JSON, which tests/python/test_catalogue.py compares
# with the extension module's `materials()`.
add_executable(facade_materials_json ${CMAKE_CURRENT_LIST_DIR}/materials_json.cpp)
target_link_libraries(facade_materials_json PRIVATE quarnelite_internal)
