# The source tree known at configure time: the layout checks read it from
# any folder, with or without ctest's environment.
target_compile_definitions(test_layout PRIVATE QUARNELITE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_test(NAME layout.from_the_build_folder
         COMMAND ${CMAKE_COMMAND} -E env --unset=QUARNELITE_SOURCE_DIR $<TARGET_FILE:test_layout>
         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(layout.from_the_build_folder PROPERTIES LABELS layout)
# The library's objects carry no fused multiply-add instruction (the rounding
# rule beside the compile options in CMakeLists.txt).
find_program(QUARNELITE_OBJDUMP objdump)
if(QUARNELITE_OBJDUMP AND Python3_Interpreter_FOUND)
  add_test(NAME layout.no_fused_multiply_add
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/fused_instructions.py ${QUARNELITE_OBJDUMP}
                   $<TARGET_FILE:quarnelite_core>)
  set_tests_properties(layout.no_fused_multiply_add PROPERTIES LABELS layout)
endif()
