quarnelite_python_oracle(NAME geometry.superellipse_scipy_oracle CLI superellipse_cli SCRIPT superellipse_oracle.py
                         LABELS geometry)
