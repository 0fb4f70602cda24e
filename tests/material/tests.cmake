add_executable(material_cli ${CMAKE_CURRENT_LIST_DIR}/material_cli.cpp)
target_link_libraries(material_cli PRIVATE quarnelite_core)
if(Python3_Interpreter_FOUND)
  add_test(NAME material.scipy_oracle
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/material_oracle.py $<TARGET_FILE:material_cli>)
  set_tests_properties(material.scipy_oracle PROPERTIES LABELS "material;materials")
endif()
