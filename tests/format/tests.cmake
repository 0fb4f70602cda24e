add_executable(number_cli ${CMAKE_CURRENT_LIST_DIR}/number_cli.cpp)
target_link_libraries(number_cli PRIVATE quarnelite_core)
if(Python3_Interpreter_FOUND)
  add_test(NAME format.numpy_oracle
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/number_oracle.py $<TARGET_FILE:number_cli>)
  set_tests_properties(format.numpy_oracle PROPERTIES LABELS format)
endif()
