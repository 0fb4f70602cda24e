quarnelite_python_oracle(NAME format.numpy_oracle CLI number_cli SCRIPT number_oracle.py LABELS format)
