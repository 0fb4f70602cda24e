add_executable(job_cli ${CMAKE_CURRENT_LIST_DIR}/job_cli.cpp)
target_link_libraries(job_cli PRIVATE quarnelite_core)
if(Python3_Interpreter_FOUND)
  add_test(NAME run.python_readers
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/oracle.py $<TARGET_FILE:job_cli>
                   ${CMAKE_CURRENT_LIST_DIR}/corpus)
  set_tests_properties(run.python_readers PROPERTIES LABELS run)
endif()
