# The catalogue listing as JSON, which tests/python/test_catalogue.py compares
# with the extension module's `materials()`.
add_executable(facade_materials_json ${CMAKE_CURRENT_LIST_DIR}/materials_json.cpp)
target_link_libraries(facade_materials_json PRIVATE quarnelite_internal)
# The facade's vector modes as JSON, which tests/python/test_vector_modes.py
# compares with the extension module's `vector_modes`.
add_executable(facade_vector_modes_json ${CMAKE_CURRENT_LIST_DIR}/vector_modes_json.cpp)
target_link_libraries(facade_vector_modes_json PRIVATE quarnelite_internal)
# The conformance number form against one built from Python's repr.
quarnelite_python_oracle(NAME facade.conformance_number_oracle CLI conformance_number_cli
                         SOURCE conformance/number_cli.cpp SCRIPT conformance/number_oracle.py
                         LINK quarnelite_internal LABELS facade)
