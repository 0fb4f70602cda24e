quarnelite_python_oracle(NAME run.python_readers CLI job_cli SCRIPT oracle.py LABELS run
                         ARGS ${CMAKE_CURRENT_LIST_DIR}/corpus)
