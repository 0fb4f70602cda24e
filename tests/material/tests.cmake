quarnelite_python_oracle(NAME material.scipy_oracle CLI material_cli SCRIPT material_oracle.py
                         LABELS material materials)
