add_executable(matching_cli ${CMAKE_CURRENT_LIST_DIR}/matching_cli.cpp)
target_link_libraries(matching_cli PRIVATE quarnelite_core)
if(Python3_Interpreter_FOUND)
  add_test(NAME sparse.matching_scipy_oracle
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/matching_oracle.py $<TARGET_FILE:matching_cli>)
  set_tests_properties(sparse.matching_scipy_oracle PROPERTIES LABELS sparse)
endif()
