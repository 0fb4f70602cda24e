# The library's objects carry no fused multiply-add instruction (the rounding
# rule beside the compile options in CMakeLists.txt).
find_program(QUARNELITE_OBJDUMP objdump)
if(QUARNELITE_OBJDUMP AND Python3_Interpreter_FOUND)
  add_test(NAME layout.no_fused_multiply_add
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/fused_instructions.py ${QUARNELITE_OBJDUMP}
                   $<TARGET_FILE:quarnelite_core>)
  set_tests_properties(layout.no_fused_multiply_add PROPERTIES LABELS layout)
endif()
