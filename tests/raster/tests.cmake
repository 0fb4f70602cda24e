add_executable(raster_json_cli ${CMAKE_CURRENT_LIST_DIR}/raster_json_cli.cpp)
target_link_libraries(raster_json_cli PRIVATE quarnelite_core)
if(Python3_Interpreter_FOUND)
  add_test(NAME raster.json_python
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/raster_json_check.py $<TARGET_FILE:raster_json_cli>)
  set_tests_properties(raster.json_python PROPERTIES LABELS raster)
endif()
