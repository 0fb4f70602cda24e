quarnelite_python_oracle(NAME eigen.scipy_oracle CLI eigen_oracle_cli SOURCE oracle_cli.cpp SCRIPT eigen_oracle.py
                         LINK quarnelite_internal LABELS eigen)
