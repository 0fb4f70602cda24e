add_executable(eigen_oracle_cli ${CMAKE_CURRENT_LIST_DIR}/oracle_cli.cpp)
target_link_libraries(eigen_oracle_cli PRIVATE quarnelite_internal)
if(Python3_Interpreter_FOUND)
  add_test(NAME eigen.scipy_oracle
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/eigen_oracle.py $<TARGET_FILE:eigen_oracle_cli>)
  set_tests_properties(eigen.scipy_oracle PROPERTIES LABELS eigen)
endif()
