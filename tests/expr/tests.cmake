quarnelite_python_oracle(NAME expr.python_erf CLI erf_cli SCRIPT erf_oracle.py LABELS expr)
