# The Python layer's parts that know nothing of Python (python/src/lib), tested
# without an interpreter, so that they also run under the sanitizers.
target_include_directories(test_binding PRIVATE ${PROJECT_SOURCE_DIR}/python/src/lib)
