add_executable(erf_cli ${CMAKE_CURRENT_LIST_DIR}/erf_cli.cpp)
target_link_libraries(erf_cli PRIVATE quarnelite_core)
if(Python3_Interpreter_FOUND)
  add_test(NAME expr.python_erf
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/erf_oracle.py $<TARGET_FILE:erf_cli>)
  set_tests_properties(expr.python_erf PROPERTIES LABELS expr)
endif()
