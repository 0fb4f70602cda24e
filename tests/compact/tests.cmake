# The Touchstone fixtures are found through the source tree known at
# configure time, so the program runs from any folder, with or without
# ctest's environment.
target_compile_definitions(test_compact PRIVATE QUARNELITE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The same tests run from the build folder outside ctest's environment.
add_test(NAME compact.fixtures_from_the_build_folder
         COMMAND ${CMAKE_COMMAND} -E env --unset=QUARNELITE_SOURCE_DIR $<TARGET_FILE:test_compact>
                 --gtest_filter=TouchstoneCorpus.*:TouchstoneFuzz.*
         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(compact.fixtures_from_the_build_folder PROPERTIES LABELS compact)
