quarnelite_python_oracle(NAME sparse.matching_scipy_oracle CLI matching_cli SCRIPT matching_oracle.py LABELS sparse)
