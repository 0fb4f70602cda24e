add_executable(superellipse_cli ${CMAKE_CURRENT_LIST_DIR}/superellipse_cli.cpp)
target_link_libraries(superellipse_cli PRIVATE quarnelite_core)
if(Python3_Interpreter_FOUND)
  add_test(NAME geometry.superellipse_scipy_oracle
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/superellipse_oracle.py $<TARGET_FILE:superellipse_cli>)
  set_tests_properties(geometry.superellipse_scipy_oracle PROPERTIES LABELS geometry)
endif()
